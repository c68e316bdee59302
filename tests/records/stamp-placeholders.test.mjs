// The save's read-back gives the renderer the stamped file with each stamp's image replaced by a
// placeholder, so that the renderer, which loads every image of a page it reads in pieces, need
// not load the stamps' images: what it lists for the pages must not change.
import test from 'node:test';
import assert from 'node:assert/strict';
import { PDFDocument, PDFName, PDFRawStream, PDFRef } from 'pdf-lib';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { imagePlaceholders } from '../../frontend/src/renderer-view.js';
import { startStampedPdfCheck } from '../../frontend/src/save-check.js';
import { buildPdf, record, stampPdf } from './support.mjs';

const open = (bytes) => pdfjs.getDocument({ data: bytes.slice(), maxImageSize: 1, isEvalSupported: false, verbosity: 0 });

async function listed(bytes, pages) {
  const task = open(bytes);
  try {
    const document = await task.promise;
    const lists = [];
    for (const number of pages) {
      const { fnArray, argsArray } = await (await document.getPage(number)).getOperatorList();
      lists.push(JSON.stringify([fnArray, argsArray]).replace(/_d\d+_/g, '_'));
    }
    return lists;
  } finally {
    await task.destroy();
  }
}

test('stamp images as placeholders: the same pages for the renderer and for the check', async () => {
  const working = await buildPdf([1, 2, 3].map((n) => ({ content: `0 0 1 rg ${n * 50} 100 200 300 re f` })));
  const records = [record(1, 40, 60, 300), record(3, 80, 90, 200), record(3, 20, 400, 250)];
  const stamped = await stampPdf(working, records);
  const document = await PDFDocument.load(stamped);
  const pageRefs = document.getPages().map((page) => page.ref);
  // The images the stamps paint, as the save knows them.
  const imageRefs = [...document.context.enumerateIndirectObjects()]
    .filter(([, object]) => object instanceof PDFRawStream && object.dict.get(PDFName.of('Subtype')) === PDFName.of('Image')
      && object.dict.has(PDFName.of('SMask')))
    .map(([ref]) => ref);
  assert.equal(imageRefs.length, records.length);

  const update = imagePlaceholders(stamped, imageRefs);
  const viewed = new Uint8Array(stamped.length + update.length);
  viewed.set(stamped);
  viewed.set(update, stamped.length);
  assert.ok(update.length < 2048, 'only the placeholders are added');
  assert.deepEqual(await listed(viewed, [1, 2, 3]), await listed(stamped, [1, 2, 3]));
  const placeholder = (await PDFDocument.load(viewed)).context.lookup(PDFRef.of(imageRefs[0].objectNumber), PDFRawStream);
  assert.equal(placeholder.dict.get(PDFName.of('Width')).asNumber(), 1);

  let given = null;
  const check = startStampedPdfCheck({
    records,
    workingBytes: working,
    openPdf: (data, refs) => {
      if (refs) given = refs;
      return open(refs ? viewed : data).promise;
    },
  });
  try {
    assert.equal(await check.difference(stamped, pageRefs, imageRefs), null);
  } finally {
    await check.close();
  }
  assert.equal(given, imageRefs, 'the stamped file is opened with its stamps\' images named');
});
