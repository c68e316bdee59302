// A page whose content stream pdf-lib cannot parse (here its length is wrong and the renderer
// finds its end by searching) keeps that stream when it is stamped: pdf-lib writes it as the
// file's own bytes, and the renderer draws the stamped page as the original.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { PDFDocument } from 'pdf-lib';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { startStampedPdfCheck } from '../../frontend/src/save-check.js';
import { previewViewports, record, stampPng } from './support.mjs';
import { writeStampToPage } from '../../frontend/src/records.js';
import { loadPdfDocument } from '../../frontend/src/pdf-loading.js';

const realworld = (name) => new Uint8Array(readFileSync(new URL(`../../../shared/realworld/${name}`, import.meta.url)));

test('a stamped page whose content stream pdf-lib cannot parse saves with that content', async () => {
  // Page 14's content, object 26, has a /Length that ends before its endstream.
  const working = realworld('qpdf-xref-compressed-in-compressed.pdf');
  const records = [record(14, 40, 60, 300)];
  const check = startStampedPdfCheck({
    records,
    workingBytes: working,
    openPdf: (data) => pdfjs.getDocument({ data: data.slice(), maxImageSize: 1, isEvalSupported: false, verbosity: 0 }).promise,
  });
  try {
    const viewports = await previewViewports(working);
    const document = await loadPdfDocument(working.slice(), { updateMetadata: false });
    const image = await document.embedPng(stampPng);
    writeStampToPage(document, records[0], viewports[13], image);
    const pageRefs = document.getPages().map((page) => page.ref);
    const saved = await document.save({ updateFieldAppearances: false });
    const contents = (await PDFDocument.load(saved)).getPage(13).node.Contents();
    assert.ok(contents.asArray().some((ref) => String(ref) === '26 0 R'), 'the page still draws its own content');
    assert.equal(await check.difference(saved, pageRefs, [image.ref]), null);
  } finally {
    await check.close();
  }
});
