// Opening a one-page PDF that carries 1,000 and 10,000 stamp records on its page, in the
// desktop host (WebKitGTK under Xvfb, velm-inkwarden-testdriver), and in headless Chromium
// (secondary). Figures: the time from choosing the file to the page shown with all its stamps
// ("Loaded …" in the status line, then one frame), and the web process's peak resident memory
// (VmRSS sampled every 10 ms; in Chromium the renderer's) with its level before the open.
// Each count runs in a fresh host. Target: 10,000 records shown in under 10 s and 1 GiB.
//
//   node --import ./tests/support/polyfills.mjs bench/many-stamps.mjs [--counts 1000,10000] [--engines host,chromium]
//
// The machine is shared: other work on it shows in these figures.
import '../tests/support/polyfills.mjs';
import { PDFDocument } from 'pdf-lib';
import { startXvfb } from '../tests/desktop/support/host.mjs';
import { makePdf } from '../tests/support/browser.mjs';
import { previewViewports, record } from '../tests/records/support.mjs';
import { writeStampToPage } from '../frontend/src/records.js';
import { inChromium, inHost } from './web-process.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at >= 0 ? process.argv[at + 1] : fallback;
};
const counts = option('counts', '1000,10000').split(',').map(Number);
const engines = option('engines', 'host,chromium').split(',');

// A 1 × 1 PNG stands for every stamp's image: the page reads records, not their drawings,
// so one shared image keeps the file as small as the records themselves.
const TINY_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/eL9GtQAAAABJRU5ErkJggg==',
  'base64',
);

// n records over a Letter page, widths from 220 to 540, each with values of its own.
async function manyStampsPdf(n) {
  const plain = await makePdf();
  const [viewport] = await previewViewports(plain);
  const doc = await PDFDocument.load(plain, { updateMetadata: false });
  const image = await doc.embedPng(TINY_PNG);
  for (let i = 0; i < n; i += 1) {
    const w = 220 + (i * 37) % 321;
    writeStampToPage(doc, record(1, (i * 53) % 340, (i * 29) % 980, w, {
      values: { until: '2026-12-31', approver: `Approver number ${i + 1}`, authorized: '2025-06-15' },
    }), viewport, image);
  }
  return doc.save({ updateFieldAppearances: false });
}

const xvfb = engines.includes('host') ? await startXvfb() : null;
try {
  for (const count of counts) {
    const bytes = await manyStampsPdf(count);
    const base64 = Buffer.from(bytes).toString('base64');
    const name = `stamps-${count}.pdf`;
    console.log(`${count} records on one page, file ${(bytes.length / 1e6).toFixed(1)} MB:`);
    for (const engine of engines) {
      const result = engine === 'host' ? await inHost(xvfb, base64, name) : await inChromium(base64, name);
      const shown = result.error ?? `${(result.ms / 1000).toFixed(2)} s to shown (${result.placed} placed stamps; "${result.status.slice(0, 40)}")`;
      console.log(`  ${engine === 'host' ? 'desktop host (WebKitGTK)' : 'chromium (secondary)'}: ${shown}; `
        + `web process peak ${result.peakMiB.toFixed(0)} MiB, ${result.beforeMiB.toFixed(0)} MiB before the open`);
    }
  }
} finally {
  await xvfb?.stop();
}
process.exit(0);
