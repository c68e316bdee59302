// The save's read-back compares what the renderer draws of a page in two documents of the same
// pages. The renderer names an image by the page that first decoded it and caches it for the
// whole document once a second page paints it, so that one page's names depend on which pages
// its document drew before: a page must compare equal however its document got there.
import test from 'node:test';
import assert from 'node:assert/strict';
import { PDFDocument, PDFName } from 'pdf-lib';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { pageDrawing } from '../../frontend/src/save-check.js';
import { addStream } from './support.mjs';

// Two pages that paint the same one-pixel image and an image mask, and write with the same font.
async function sharedImagesPdf() {
  const doc = await PDFDocument.create();
  const image = addStream(doc, '\u0080', { Type: 'XObject', Subtype: 'Image', Width: 1, Height: 1, ColorSpace: 'DeviceGray', BitsPerComponent: 8 });
  const mask = addStream(doc, '\u00f0\u00f0', { Type: 'XObject', Subtype: 'Image', Width: 4, Height: 2, ImageMask: true, BitsPerComponent: 1 });
  const font = doc.context.register(doc.context.obj({ Type: 'Font', Subtype: 'Type1', BaseFont: 'Helvetica' }));
  for (let n = 0; n < 2; n += 1) {
    const page = doc.addPage([200, 200]);
    page.node.set(PDFName.of('Resources'), doc.context.obj({ XObject: { Im1: image, Mk1: mask }, Font: { F1: font } }));
    page.node.set(PDFName.of('Contents'), addStream(doc, 'q 50 0 0 50 10 10 cm /Im1 Do Q q 40 0 0 20 90 90 cm /Mk1 Do Q BT /F1 12 Tf 10 150 Td (Page) Tj ET'));
  }
  return doc.save();
}

const open = (bytes) => pdfjs.getDocument({ data: bytes.slice(), isEvalSupported: false, verbosity: 0 });

test('a page draws to the same operators whichever pages its document drew before', async () => {
  const bytes = await sharedImagesPdf();
  const alone = open(bytes);
  const after = open(bytes);
  try {
    const [first, second] = await Promise.all([alone.promise, after.promise]);
    const firstAlone = await pageDrawing(first, 1);
    await pageDrawing(second, 2);
    const firstAfter = await pageDrawing(second, 1);
    assert.ok(firstAlone.ops.length > 3);
    assert.deepEqual(firstAfter.ops, firstAlone.ops);
  } finally {
    await Promise.all([alone.destroy(), after.destroy()]);
  }
});
