import test from 'node:test';
import assert from 'node:assert/strict';
import { PDFDocument, PDFHexString } from 'pdf-lib';
import { extractStampRecords, stampRecordText } from '../../frontend/src/records.js';
import { buildPdf, countPixels, pageContentTexts, qpdfCheck, record, redBox, renderPage, stampPdf } from './support.mjs';

const BLUE = [0, 0, 255];

function deepestNesting(texts) {
  let depth = 0;
  let deepest = 0;
  for (const token of texts.join('\n').split(/\s+/)) {
    if (token === 'q') deepest = Math.max(deepest, (depth += 1));
    if (token === 'Q') depth -= 1;
  }
  return deepest;
}

test('saved records come back with every member, in page order, from a valid file', async () => {
  const base = await buildPdf([{ content: '0 0 1 rg 0 0 100 100 re f' }, { rotate: 90 }, { userUnit: 2 }]);
  const written = [
    record(3, 0, 0, 10000, { values: { until: '2024-13-45', approver: 'Zoë "Z" \\ \u{1F600}', authorized: '0000-00-00', seal: 'kept' } }),
    record(1, 35.25, 50.125, 460.5, { note: { nested: [1, 2.5e-9, null] } }),
    record(2, 1e-7, 0, 0.001),
    record(1, 0, 0, 220),
  ];
  const stamped = await stampPdf(base, written);
  assert.match(qpdfCheck(stamped), /No syntax or stream encoding errors found/);

  const { data, records } = await extractStampRecords(stamped);
  assert.deepEqual(records, [written[1], written[3], written[2], written[0]]);
  assert.deepEqual(records.map((r) => Object.keys(r)), [written[1], written[3], written[2], written[0]].map((r) => Object.keys(r)));
  assert.match(qpdfCheck(data), /No syntax or stream encoding errors found/);

  // The reopened pages show their own content and none of the stamps.
  const page = renderPage(data, 1);
  assert.equal(redBox(page), null);
  assert.ok(countPixels(page, BLUE) > 9000);
  assert.equal(redBox(renderPage(data, 2)), null);
});

test('thirty saves of a reopened file nest its content no deeper than the first save', async () => {
  const base = await buildPdf([{ contents: ['0.5 0 0 0.5 0 0 cm 0 0 1 rg 0 0 100 100 re f'] }]);
  const rec = record(1, 200, 300, 300, { cycle: 'kept' });
  let bytes = await stampPdf(base, [rec]);
  const firstDepth = deepestNesting(pageContentTexts(await PDFDocument.load(bytes), 0));
  const blue = countPixels(renderPage(bytes, 1), BLUE);
  for (let cycle = 0; cycle < 30; cycle += 1) {
    const { data, records } = await extractStampRecords(bytes);
    assert.deepEqual(records, [rec]);
    bytes = await stampPdf(data, records);
  }
  const texts = pageContentTexts(await PDFDocument.load(bytes), 0);
  assert.ok(deepestNesting(texts) <= firstDepth, `nesting ${deepestNesting(texts)} after 30 saves, ${firstDepth} after the first`);
  assert.equal(texts.length, 4);
  const page = renderPage(bytes, 1);
  assert.equal(countPixels(page, BLUE), blue);
  const box = redBox(page);
  assert.ok(Math.abs(box.left - 200 / 1.45) <= 1.5 && Math.abs(box.top - 300 / 1.45) <= 1.5);
});

test('a page whose single content stream carries a record keeps its content through save and reopen', async () => {
  const merged = record(1, 35, 50, 460);
  const base = await buildPdf([
    {
      content: 'q 0 0 1 rg 0 0 200 200 re f Q q 1 0 0 1 0 0 cm /Im0 Do Q',
      dict: { VELMStampV1: PDFHexString.fromText(stampRecordText(merged)) },
    },
  ]);
  const opened = await extractStampRecords(base);
  assert.deepEqual(opened.records, []);
  assert.equal(opened.data, base);
  const blue = countPixels(renderPage(base, 1), BLUE);

  const added = record(1, 400, 600, 300);
  const saved = await stampPdf(opened.data, [added]);
  const reopened = await extractStampRecords(saved);
  assert.deepEqual(reopened.records, [added]);
  assert.equal(countPixels(renderPage(reopened.data, 1), BLUE), blue);
});
