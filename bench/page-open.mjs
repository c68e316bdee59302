// Benchmark of opening a large PDF in real headless Chromium against the loopback server:
// the time from choosing the file to the first page shown with its stamps ("Loaded …" in
// the status line), for a 400-page PDF carrying 100 stamp records and for the same PDF
// without records, next to PDF.js alone loading the same bytes and rendering the same page
// at the same scale in the same browser. Each figure is the median of several runs; every
// run starts from a freshly loaded page.
// Run after `make build`: node --import ./tests/support/polyfills.mjs bench/page-open.mjs [runs]
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { openApp, pdfFile } from '../tests/support/browser.mjs';
import { stampPdf, record } from '../tests/records/support.mjs';
import { median, textPdf } from './support.mjs';

const runs = Number(process.argv[2] ?? 7);
const PAGES = 400;
const STAMPS = 100;

const plain = await textPdf(PAGES);
// Spread over the document, the first on page 1, so both files show page 1 first.
const stamps = Array.from({ length: STAMPS }, (_, i) => record(1 + ((i * 4) % PAGES), 35 + (i % 7) * 10, 50 + (i % 5) * 40, 300));
const stamped = await stampPdf(plain, stamps);
const pdfjsModule = await readFile(createRequire(import.meta.url).resolve('pdfjs-dist/build/pdf.min.mjs'));

// Choosing the file to the status line's "Loaded …", timed inside the page.
async function appOpen(page, name, bytes) {
  await page.reload({ waitUntil: 'load' });
  await page.getByRole('button', { name: 'Continue without a file' }).click();
  await page.evaluate(() => {
    window.benchOpen = new Promise((resolve) => {
      let start = 0;
      document.getElementById('pdf').addEventListener('change', () => { start = performance.now(); }, { capture: true });
      const status = document.getElementById('status');
      new MutationObserver(() => {
        if (status.textContent.startsWith('Loaded ')) resolve(performance.now() - start);
        if (status.textContent.startsWith('Could not')) resolve(Number.NaN);
      }).observe(status, { childList: true, characterData: true, subtree: true });
    });
  });
  await page.locator('#pdf').setInputFiles(pdfFile(name, bytes));
  const ms = await page.evaluate(() => window.benchOpen);
  if (Number.isNaN(ms)) throw new Error(`${name} did not open: ${await page.locator('#status').textContent()}`);
  return ms;
}

// PDF.js by itself: from the same File to page 1 drawn at the preview scale, with the same
// options and a worker started from a blob URL made beforehand, as the page does at start.
async function pdfjsOpen(page, name, bytes) {
  await page.reload({ waitUntil: 'load' });
  await page.evaluate(() => {
    const input = Object.assign(document.createElement('input'), { type: 'file', id: 'benchFile', hidden: true });
    document.body.append(input);
  });
  await page.locator('#benchFile').setInputFiles(pdfFile(name, bytes));
  return page.evaluate(async () => {
    const pdfjs = await import('/bench/pdf.min.mjs');
    const worker = await (await fetch('pdf.worker.min.mjs')).text();
    pdfjs.GlobalWorkerOptions.workerSrc = URL.createObjectURL(new Blob([worker], { type: 'text/javascript' }));
    const file = document.getElementById('benchFile').files[0];
    const asset = (path) => new URL(path, document.baseURI).href;
    const start = performance.now();
    const data = new Uint8Array(await file.arrayBuffer());
    const task = pdfjs.getDocument({
      data, cMapUrl: asset('cmaps/'), cMapPacked: true, standardFontDataUrl: asset('standard_fonts/'),
      wasmUrl: asset('wasm/'), isEvalSupported: false,
    });
    const doc = await task.promise;
    const pdfPage = await doc.getPage(1);
    const scale = Math.min(1.45, 900 / pdfPage.getViewport({ scale: 1 }).width);
    const viewport = pdfPage.getViewport({ scale });
    const canvas = document.createElement('canvas');
    canvas.width = Math.ceil(viewport.width);
    canvas.height = Math.ceil(viewport.height);
    await pdfPage.render({ canvasContext: canvas.getContext('2d'), viewport }).promise;
    const ms = performance.now() - start;
    await task.destroy();
    return ms;
  });
}

const app = await openApp();
try {
  const { page } = app;
  // The renderer alone, served from the page's own origin so that its policy allows it.
  await page.route('**/bench/pdf.min.mjs', (route) => route.fulfill({ contentType: 'text/javascript', body: pdfjsModule }));
  console.log(`document: ${PAGES} pages, ${(plain.length / 1024).toFixed(0)} KiB plain, `
    + `${(stamped.length / 1024 / 1024).toFixed(1)} MiB with ${STAMPS} stamp records; median of ${runs} runs`);
  const cases = [
    ['editor, 100 records', () => appOpen(page, 'stamped.pdf', stamped)],
    ['editor, no records', () => appOpen(page, 'plain.pdf', plain)],
    ['PDF.js alone, 100-record file', () => pdfjsOpen(page, 'stamped.pdf', stamped)],
    ['PDF.js alone, plain file', () => pdfjsOpen(page, 'plain.pdf', plain)],
  ];
  for (const [label, run] of cases) {
    await run(); // warm-up: caches, compilation
    const times = [];
    for (let i = 0; i < runs; i += 1) times.push(await run());
    console.log(`${label.padEnd(32)} median ${median(times).toFixed(1).padStart(7)} ms `
      + `(min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)})`);
  }
} finally {
  app.errors.length = 0;
  await app.close();
}
