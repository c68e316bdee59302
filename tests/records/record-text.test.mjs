import test from 'node:test';
import assert from 'node:assert/strict';
import { PDFHexString, PDFString } from 'pdf-lib';
import { decodePdfText, extractStampRecords, stampRecordText } from '../../frontend/src/records.js';
import { buildPdf, record, stampPdf } from './support.mjs';

// What a user types and where a stamp lies must come back from the saved file exactly: every
// number as the same double, every text with its quotes, controls and unpaired surrogates.
test('a record\'s numbers and texts come back from a saved file exactly', async (t) => {
  const numbers = [460, 35.5, 0.1 + 0.2, 1e-6, 1.5e-7, 123456789012345680000, 1e21, 1148.3999999999999, -0];
  const texts = [
    'Zoë Ångström — 東京 \u{1F600}',
    'say "hi" \\ / done',
    '\b\f\n\r\t\u000b',
    '\u0000\u0001\u001f\u007f',
    '\ud83d alone \udead',
    '\u2028\u2029',
  ];
  const written = record(1, 35.5, 0.1 + 0.2, 1148.3999999999999, { numbers, texts });
  written.values.approver = texts[1];
  const [read] = (await extractStampRecords(await stampPdf(await buildPdf([{}]), [written]))).records;
  assert.deepEqual(Object.keys(read), Object.keys(written));
  assert.equal(read.values.approver, texts[1]);
  for (const [i, value] of numbers.entries()) {
    // -0 is written as 0, the one number that does not keep its sign.
    await t.test(String(value), () => assert.ok(Object.is(read.numbers[i], value === 0 ? 0 : value), String(read.numbers[i])));
  }
  for (const [i, value] of texts.entries()) {
    await t.test(JSON.stringify(value), () => assert.equal(read.texts[i], value));
  }
});

test('stored as upper-case UTF-16BE hex digits after the byte-order mark', () => {
  const hex = PDFHexString.fromText(stampRecordText({ a: 'é\u{1F600}' }));
  assert.equal(hex.toString(), '<FEFF007B002200610022003A002200E9D83DDE000022007D>');
  assert.equal(decodePdfText(hex), '{"a":"é\u{1F600}"}');
});

test('text strings are decoded by their byte-order mark, else as PDFDocEncoding', async (t) => {
  const cases = [
    ['literal, PDFDocEncoding with escapes', PDFString.of('\\(x\\) \\\\ \\101\\t\\222\\240'), '(x) \\ A\t\u2122\u20ac'],
    ['hex, big-endian', PDFHexString.of('FEFF0041D83DDE00'), 'A\u{1F600}'],
    ['hex, little-endian', PDFHexString.of('FFFE41003DD800DE'), 'A\u{1F600}'],
    ['literal, little-endian', PDFString.of('\\377\\376{\\000}\\000'), '{}'],
    ['hex with white space and an odd last digit', PDFHexString.of('41 42\n4'), 'AB@'],
    ['a lone high surrogate before a character', PDFHexString.of('FEFFD8000041'), '\ufffdA'],
    ['a lone low surrogate before a character', PDFHexString.of('FEFFDC000041'), '\ufffdA'],
    ['a trailing odd byte', PDFHexString.of('FEFF004100'), 'A\ufffd'],
  ];
  for (const [name, string, text] of cases) {
    await t.test(name, () => assert.equal(decodePdfText(string), text));
  }
});
