// The page's own stamp image and record modules, bundled with pdf-lib into one script that a
// test or a benchmark runs inside the served page (Chromium or the desktop host). The script
// sets `globalThis.stampHarness`.
import assert from 'node:assert/strict';
import { build } from 'esbuild';
import { PDFDocument, PDFName, PDFRawStream, PDFRef, decodePDFRawStream } from 'pdf-lib';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

const entry = `
import { PDFDocument } from 'pdf-lib';
import { GlobalWorkerOptions, PDFWorker, getDocument } from 'pdfjs-dist';
import { run, assetUrl } from './frontend/src/state.js';
import { openForCheck } from './frontend/src/workspace.js';
import { checkPageTreeOfFile } from './frontend/src/pdf-loading.js';
import { startStampedPdfCheck } from './frontend/src/save-check.js';
import { drawStampArtwork } from './frontend/src/artwork.js';
import { previewScale } from './frontend/src/geometry.js';
import { writeStampToPage } from './frontend/src/records.js';
import { createStampCanvas, embedStampArtwork, embedStampArtworkAsPng } from './frontend/src/stamp-image.js';

const toBase64 = (bytes) => {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
};
const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

async function ready() {
  if (!run.stampTemplate) {
    run.stampTemplate = new Image();
    run.stampTemplate.src = assetUrl('assets/stamp.png');
    run.stampTemplateReady = run.stampTemplate.decode();
  }
  await run.stampTemplateReady;
}

const routes = { fast: embedStampArtwork, png: embedStampArtworkAsPng };

// A preview viewport of an unrotated page whose media box starts at 0 0, as PDF.js gives it.
function previewViewportOf(page) {
  const { width, height } = page.getSize();
  const scale = previewScale(width);
  return { scale, rotation: 0, userUnit: 1, convertToPdfPoint: (x, y) => [x / scale, height - y / scale] };
}

// Embeds each drawing by both routes into one document; resolves to the object numbers of
// each pair of images and the saved document in base64.
async function embedBothRoutes(drawings) {
  const doc = await PDFDocument.create();
  doc.addPage();
  const canvas = createStampCanvas();
  const pairs = [];
  for (const { values, paint } of drawings) {
    if (values) {
      drawStampArtwork(canvas, values);
    } else {
      canvas.width = 1997;
      canvas.height = 788;
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = paint.fill;
      if (paint.opaque) ctx.fillRect(0, 0, 1997, 788);
      else for (let x = 0; x < 1997; x += 97) ctx.fillRect(x, (x * 3) % 700, 61, 88);
    }
    const png = await embedStampArtworkAsPng(doc, canvas);
    const fast = await embedStampArtwork(doc, canvas);
    if (fast.doc !== doc) throw new Error('the image names another document');
    pairs.push({ png: png.ref.objectNumber, fast: fast.ref.objectNumber });
  }
  return { pairs, pdf: toBase64(await doc.save({ updateFieldAppearances: false })) };
}

let workingBytes = null;

// The renderer's worker for the read-back of the stamped bytes, started once, as the open does.
let checkWorker = null;

// The save's build of the stamped PDF, step by step as the save runs it, by one route; resolves
// to its times in ms and the size of the bytes that the save would hand to the bridge. With
// check, the read-back that the save runs is started before the build, as the save starts it,
// and the time it takes once the bytes are built is timed after them (checkMs).
async function timeStampedSave(records, route, { check: withCheck = false } = {}) {
  const embed = routes[route];
  let check = null;
  let preview = null;
  if (withCheck) {
    GlobalWorkerOptions.workerSrc = assetUrl('pdf.worker.min.mjs');
    checkWorker ??= new PDFWorker();
    await checkWorker.promise;
    // As the page's open left it: the page tree read by the editor, the preview on the worker
    // that the save's check shares, its first page drawn.
    checkPageTreeOfFile(workingBytes);
    preview = getDocument({ data: workingBytes.slice(), worker: checkWorker, isEvalSupported: false });
    await (await (await preview.promise).getPage(1)).getOperatorList();
    check = startStampedPdfCheck({
      records, workingBytes, openPdf: (data, imageRefs) => openForCheck(data, checkWorker, imageRefs),
    });
  }
  const started = performance.now();
  let doc = await PDFDocument.load(workingBytes.slice(), { updateMetadata: false });
  const loaded = performance.now();
  const canvas = createStampCanvas();
  let drawMs = 0;
  let embedMs = 0;
  const imageRefs = [];
  for (const record of records) {
    const viewport = previewViewportOf(doc.getPage(record.page - 1));
    const t0 = performance.now();
    drawStampArtwork(canvas, record.values);
    const t1 = performance.now();
    const image = await embed(doc, canvas);
    embedMs += performance.now() - t1;
    drawMs += t1 - t0;
    writeStampToPage(doc, record, viewport, image);
    imageRefs.push(image.ref);
  }
  canvas.width = 0;
  canvas.height = 0;
  const looped = performance.now();
  const pageRefs = doc.getPages().map((page) => page.ref);
  const bytes = await doc.save({ updateFieldAppearances: false });
  const done = performance.now();
  // As the page's save lets go of the document before its check.
  doc = null;
  let checkMs;
  if (check) {
    try {
      const difference = await check.difference(bytes, pageRefs, imageRefs);
      if (difference !== null) throw new Error(difference);
      checkMs = performance.now() - done;
    } finally {
      await check.close();
      await preview.destroy();
    }
  }
  return {
    totalMs: done - started, loadMs: loaded - started, drawMs, embedMs,
    loopMs: looped - loaded, saveMs: done - looped, bytes: bytes.length, checkMs,
  };
}

globalThis.stampHarness = {
  PDFDocument, drawStampArtwork, writeStampToPage, createStampCanvas, routes, toBase64, fromBase64, ready,
  timeStampedSave, embedBothRoutes,
  setWorkingBytes: (base64) => { workingBytes = fromBase64(base64); },
};
`;

// Drawings for embedBothRoutes: two stamps, translucent ink whose colour a premultiplied store
// rounds, and an opaque canvas, which has no soft mask.
export const comparedDrawings = [
  { name: 'stamp with dates and a name', values: { until: '2025-12-31', approver: 'Jane Q. Approver', authorized: '2024-03-15' } },
  { name: 'stamp with a long non-ASCII name', values: { until: '2030-01-02', approver: `Ærøskøbing Ünïcødé Żółć ${'W'.repeat(40)}`, authorized: '1999-07-04' } },
  { name: 'translucent ink', paint: { fill: 'rgba(200, 100, 37, 0.37)' } },
  { name: 'opaque canvas, no soft mask', paint: { fill: '#2a7f3c', opaque: true } },
];

// A dictionary as [key, value] texts in written order, its soft mask reference and its length
// (which differs between compressors) replaced.
function describe(stream) {
  return [...stream.dict.entries()].map(([key, value]) => {
    if (key.asString() === '/Length') return ['/Length', 'length'];
    return [key.asString(), value instanceof PDFRef ? 'ref' : value.toString()];
  });
}

function imageOf(doc, objectNumber) {
  const image = doc.context.lookup(PDFRef.of(objectNumber), PDFRawStream);
  const maskRef = image.dict.get(PDFName.of('SMask'));
  const mask = maskRef && doc.context.lookup(maskRef, PDFRawStream);
  return {
    dict: describe(image),
    colour: Buffer.from(decodePDFRawStream(image).decode()),
    maskDict: mask && describe(mask),
    alpha: mask && Buffer.from(decodePDFRawStream(mask).decode()),
  };
}

// The pairs of images of embedBothRoutes's result, read back from the saved file.
export async function readImagePairs({ pairs, pdf }) {
  const doc = await PDFDocument.load(Buffer.from(pdf, 'base64'));
  return pairs.map(({ png, fast }) => ({ png: imageOf(doc, png), fast: imageOf(doc, fast), distinct: png !== fast }));
}

// Both routes gave each drawing the same samples and dictionaries.
export function assertSameImages(pairs) {
  for (const [i, { png: want, fast: got, distinct }] of pairs.entries()) {
    const { name, paint } = comparedDrawings[i];
    assert.ok(distinct, `${name}: two objects`);
    assert.deepEqual(got.dict, want.dict, `${name}: image dictionary`);
    assert.equal(got.colour.length, 1997 * 788 * 3, `${name}: colour samples`);
    assert.ok(got.colour.equals(want.colour), `${name}: colour samples equal`);
    if (paint?.opaque) {
      assert.equal(got.maskDict, undefined, `${name}: no soft mask`);
      assert.equal(want.maskDict, undefined, `${name}: pdf-lib writes none either`);
      continue;
    }
    assert.deepEqual(got.maskDict, want.maskDict, `${name}: soft mask dictionary`);
    assert.ok(got.alpha.equals(want.alpha), `${name}: alpha samples equal`);
  }
}

export async function stampHarnessScript() {
  const result = await build({
    stdin: { contents: entry, resolveDir: path.resolve(here, '../..'), loader: 'js' },
    bundle: true,
    format: 'iife',
    platform: 'browser',
    target: ['es2022'],
    // As the page's own build (tools/build-frontend.mjs).
    minify: true,
    keepNames: true,
    write: false,
    logLevel: 'warning',
  });
  return result.outputFiles[0].text;
}
