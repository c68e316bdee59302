// Helpers for the record suites: real PNGs, real PDFs built with pdf-lib, preview
// viewports from PDF.js, and rendering with poppler to see where pixels land.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import {
  PDFArray,
  PDFDict,
  PDFDocument,
  PDFHexString,
  PDFName,
  PDFNumber,
  PDFRawStream,
  PDFString,
  decodePDFRawStream,
} from 'pdf-lib';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { writeStampToPage } from '../../frontend/src/records.js';
import { previewViewport } from '../../frontend/src/geometry.js';
import layout from '../../frontend/src/stamp-layout.json' with { type: 'json' };

export const fixturePath = (name) => new URL(`./fixtures/${name}`, import.meta.url).pathname;

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** An RGBA PNG of the stamp's size: opaque red, but its first pixel transparent and its second half so. */
export function makeStampPng(width = layout.width, height = layout.height) {
  const row = 1 + width * 4;
  const raw = Buffer.alloc(row * height);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = y * row + 1 + x * 4;
      raw[at] = 255;
      raw[at + 3] = y > 0 || x > 1 ? 255 : x * 128;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 6;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Where a stamp lands and how big it is drawn follow from its record, not from its image's
// samples; so the suites embed a small image of the stamp's shape, which pdf-lib embeds and saves
// in 5 ms instead of 300.
export const stampPng = makeStampPng(Math.round(layout.width / 8), Math.round(layout.height / 8));

export function record(page, x, y, w, extra = {}) {
  return {
    version: 1,
    page,
    x,
    y,
    w,
    values: { until: '2025-01-31', approver: 'Dana Whit', authorized: '2024-12-01' },
    ...extra,
  };
}

/** A content stream registered in the document, Flate-compressed, with extra dictionary entries. */
export function addStream(doc, text, dict = {}) {
  return doc.context.register(doc.context.flateStream(text, dict));
}

/**
 * A PDF whose pages are described by { size, rotate, userUnit, mediaBox, content, contents }:
 * `content` is one stream's text (a single stream), `contents` a list of texts (an array).
 */
export async function buildPdf(pages) {
  const doc = await PDFDocument.create();
  for (const pageLayout of pages) {
    const page = doc.addPage(pageLayout.size ?? [612, 792]);
    const node = page.node;
    node.delete(PDFName.of('Contents'));
    if (pageLayout.mediaBox) node.set(PDFName.of('MediaBox'), doc.context.obj(pageLayout.mediaBox));
    if (pageLayout.rotate !== undefined) node.set(PDFName.of('Rotate'), PDFNumber.of(pageLayout.rotate));
    if (pageLayout.userUnit !== undefined) node.set(PDFName.of('UserUnit'), PDFNumber.of(pageLayout.userUnit));
    if (pageLayout.content !== undefined) node.set(PDFName.of('Contents'), addStream(doc, pageLayout.content, pageLayout.dict));
    if (pageLayout.contents) {
      node.set(PDFName.of('Contents'), doc.context.obj(pageLayout.contents.map((text) => addStream(doc, text))));
    }
  }
  return doc.save();
}

/** Each page's preview viewport as the page builds it, by PDF.js from the bytes. */
export async function previewViewports(bytes) {
  const task = pdfjs.getDocument({ data: new Uint8Array(bytes), verbosity: 0 });
  try {
    const pdf = await task.promise;
    const viewports = [];
    for (let n = 1; n <= pdf.numPages; n += 1) {
      viewports.push(previewViewport(await pdf.getPage(n)));
    }
    return viewports;
  } finally {
    await task.destroy();
  }
}

/** Writes the records into a copy of the bytes the way a save does, and returns the saved bytes. */
export async function stampPdf(bytes, records, png = stampPng) {
  const viewports = await previewViewports(bytes);
  const doc = await PDFDocument.load(new Uint8Array(bytes), { updateMetadata: false });
  for (const rec of records) {
    const image = await doc.embedPng(png);
    writeStampToPage(doc, rec, viewports[rec.page - 1], image);
  }
  return doc.save({ updateFieldAppearances: false });
}

export function streamText(doc, ref) {
  const stream = doc.context.lookup(ref);
  const bytes = stream instanceof PDFRawStream ? decodePDFRawStream(stream).decode() : stream.getUnencodedContents();
  return Buffer.from(bytes).toString('latin1');
}

/** The decoded texts of a page's content streams, in /Contents order. */
export function pageContentTexts(doc, pageIndex) {
  const contents = doc.context.lookup(doc.getPage(pageIndex).node.get(PDFName.of('Contents')));
  if (contents instanceof PDFArray) return contents.asArray().map((ref) => streamText(doc, ref));
  return contents ? [streamText(doc, doc.getPage(pageIndex).node.get(PDFName.of('Contents')))] : [];
}

function withTempDir(work) {
  const dir = mkdtempSync(join(tmpdir(), 'velm-records-'));
  try {
    return work(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** `qpdf --check` on the bytes; throws with qpdf's report when it finds a fault. */
export function qpdfCheck(bytes) {
  return withTempDir((dir) => {
    const file = join(dir, 'check.pdf');
    writeFileSync(file, bytes);
    return execFileSync('qpdf', ['--check', file], { encoding: 'utf8' });
  });
}

/** The text that poppler reads from every page of the bytes. */
export function popplerText(bytes) {
  return withTempDir((dir) => {
    const file = join(dir, 'text.pdf');
    writeFileSync(file, bytes);
    return execFileSync('pdftotext', [file, '-'], { encoding: 'latin1', stdio: 'pipe' });
  });
}

/** Renders one page with poppler at the given resolution: { width, height, rgb }. */
export function renderPage(bytes, pageNumber, dpi = 72) {
  return withTempDir((dir) => {
    const file = join(dir, 'page.pdf');
    writeFileSync(file, bytes);
    execFileSync('pdftoppm', ['-r', String(dpi), '-f', String(pageNumber), '-l', String(pageNumber), file, join(dir, 'out')]);
    return readPpm(readFileSync(join(dir, readdirSync(dir).find((name) => name.endsWith('.ppm')))));
  });
}

function readPpm(ppm) {
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.toString('latin1', 0, 40));
  return { width: Number(header[1]), height: Number(header[2]), rgb: ppm.subarray(header[0].length) };
}

/** Renders every page with poppler at the given resolution, in page order: [{ width, height, rgb }]. */
export function renderPages(bytes, dpi = 72) {
  return withTempDir((dir) => {
    const file = join(dir, 'pages.pdf');
    writeFileSync(file, bytes);
    execFileSync('pdftoppm', ['-r', String(dpi), file, join(dir, 'out')], { stdio: 'ignore' });
    return readdirSync(dir)
      .filter((name) => name.endsWith('.ppm'))
      .sort((a, b) => Number(/(\d+)\.ppm$/.exec(a)[1]) - Number(/(\d+)\.ppm$/.exec(b)[1]))
      .map((name) => readPpm(readFileSync(join(dir, name))));
  });
}

/** The bounding box of the rendered stamp's red pixels, or null when there are none. */
export function redBox({ width, height, rgb }) {
  let box = null;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = (y * width + x) * 3;
      if (rgb[at] > 200 && rgb[at + 1] < 60 && rgb[at + 2] < 60) {
        if (!box) box = { left: x, top: y, right: x, bottom: y };
        box.left = Math.min(box.left, x);
        box.right = Math.max(box.right, x);
        box.top = Math.min(box.top, y);
        box.bottom = Math.max(box.bottom, y);
      }
    }
  }
  return box && { left: box.left, top: box.top, right: box.right + 1, bottom: box.bottom + 1 };
}

/** The number of pixels of a colour close to the given one. */
export function countPixels({ rgb }, [r, g, b]) {
  let count = 0;
  for (let at = 0; at < rgb.length; at += 3) {
    if (Math.abs(rgb[at] - r) < 40 && Math.abs(rgb[at + 1] - g) < 40 && Math.abs(rgb[at + 2] - b) < 40) count += 1;
  }
  return count;
}

// Every text a file holds once decoded: each string as text, each stream's data as Latin-1.
export async function decodedObjectTexts(bytes) {
  const doc = await PDFDocument.load(new Uint8Array(bytes), { updateMetadata: false });
  const texts = [];
  for (const [, object] of doc.context.enumerateIndirectObjects()) {
    const pending = [object];
    while (pending.length > 0) {
      const item = pending.pop();
      if (item instanceof PDFString || item instanceof PDFHexString) texts.push(item.decodeText());
      else if (item instanceof PDFDict) pending.push(...item.values());
      else if (item instanceof PDFArray) pending.push(...item.asArray());
      else if (item instanceof PDFRawStream) {
        pending.push(item.dict);
        try {
          texts.push(Buffer.from(decodePDFRawStream(item).decode()).toString('latin1'));
        } catch {
          texts.push(Buffer.from(item.contents).toString('latin1'));
        }
      }
    }
  }
  return texts;
}

// The stamp images a file holds: image XObjects that are no other image's soft mask.
export async function imageCount(bytes) {
  const doc = await PDFDocument.load(new Uint8Array(bytes), { updateMetadata: false });
  const images = [];
  const masks = new Set();
  for (const [ref, object] of doc.context.enumerateIndirectObjects()) {
    if (!(object instanceof PDFRawStream) || object.dict.get(PDFName.of('Subtype')) !== PDFName.of('Image')) continue;
    images.push(ref);
    const mask = object.dict.get(PDFName.of('SMask'));
    if (mask) masks.add(mask);
  }
  return images.filter((ref) => !masks.has(ref)).length;
}
