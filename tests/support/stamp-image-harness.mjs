// The page's own stamp image and record modules, bundled with pdf-lib into one script that a
// test or a benchmark runs inside the served page (Chromium or the desktop host). The script
// sets `globalThis.stampHarness`.
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

const entry = `
import { PDFDocument } from 'pdf-lib';
import { state, assetUrl } from './frontend/src/state.js';
import { drawStampArtwork } from './frontend/src/artwork.js';
import { writeStampToPage } from './frontend/src/records.js';
import { createStampCanvas, embedStampArtwork, embedStampArtworkAsPng } from './frontend/src/stamp-image.js';

const toBase64 = (bytes) => {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
};
const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

async function ready() {
  if (!state.stampTemplate) {
    state.stampTemplate = new Image();
    state.stampTemplate.src = assetUrl('assets/stamp.png');
    state.stampTemplateReady = state.stampTemplate.decode();
  }
  await state.stampTemplateReady;
}

const routes = { fast: embedStampArtwork, png: embedStampArtworkAsPng };

globalThis.stampHarness = {
  PDFDocument, drawStampArtwork, writeStampToPage, createStampCanvas, routes, toBase64, fromBase64, ready,
};
`;

export async function stampHarnessScript() {
  const result = await build({
    stdin: { contents: entry, resolveDir: path.resolve(here, '../..'), loader: 'js' },
    bundle: true,
    format: 'iife',
    platform: 'browser',
    target: ['es2022'],
    // As the page's own build: the worker starts from its function's minified source.
    minify: true,
    write: false,
    logLevel: 'warning',
  });
  return result.outputFiles[0].text;
}
