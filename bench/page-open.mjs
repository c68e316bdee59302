// Benchmark of opening a large PDF: the time from choosing the file to the first page shown
// with its stamps ("Loaded …" in the status line), for a 400-page PDF carrying 100 stamp
// records and for the same PDF without records, next to PDF.js alone loading the same bytes
// and rendering the same page at the same scale in the same engine.
//
// Measured first in the desktop host (WebKitGTK, the engine users run; the editor runs as
// velm-inkwarden-testdriver), then in headless Chromium against the loopback server. Every run
// starts from a freshly loaded page; the cases take turns within each round, so a change in the
// machine's load touches them alike, and each ratio compares medians of the same rounds. In the
// host two situations are timed: a page that has settled for a moment after its load, and the
// first open right after start-up (a new host process for every run).
// Run after `make build`: node --import ./tests/support/polyfills.mjs bench/page-open.mjs [runs] [--only settled|first|chromium]
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { build } from 'esbuild';
import { openApp, pdfFile } from '../tests/support/browser.mjs';
import { startXvfb, startHost } from '../tests/desktop/support/host.mjs';
import { stampPdf, record } from '../tests/records/support.mjs';
import { median, textPdf } from './support.mjs';

const runs = Number(process.argv[2] ?? 7) || 7;
const only = process.argv.includes('--only') ? process.argv[process.argv.indexOf('--only') + 1] : null;
const part = (name) => !only || only === name;
const PAGES = 400;
const STAMPS = 100;
const SETTLE_MS = 1000;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const plain = await textPdf(PAGES);
// Spread over the document, the first on page 1, so both files show page 1 first.
const stamps = Array.from({ length: STAMPS }, (_, i) => record(1 + ((i * 4) % PAGES), 35 + (i % 7) * 10, 50 + (i % 5) * 40, 300));
const stamped = await stampPdf(plain, stamps);
const require = createRequire(import.meta.url);
const pdfjsModule = await readFile(require.resolve('pdfjs-dist/build/pdf.min.mjs'));
const files = { stamped: ['stamped.pdf', stamped], plain: ['plain.pdf', plain] };

// PDF.js by itself, run in the page: from the File to page 1 drawn at the preview scale, with
// the same options and a worker started from a blob URL made beforehand, as the page does at
// start. `pdfjs` is the module's namespace, `file` the chosen File.
const pdfjsAlone = `async function pdfjsAlone(pdfjs, file) {
  const worker = await (await fetch('pdf.worker.min.mjs')).text();
  pdfjs.GlobalWorkerOptions.workerSrc = URL.createObjectURL(new Blob([worker], { type: 'text/javascript' }));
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
}`;

// The editor: from the file input's change to "Loaded …", timed in the page. Resolves with NaN
// when the open failed. `input` is the file input the change comes from.
const timeEditorOpen = `function timeEditorOpen(input) {
  return new Promise((resolve) => {
    let start = 0;
    input.addEventListener('change', () => { start = performance.now(); }, { capture: true });
    const status = document.getElementById('status');
    new MutationObserver(() => {
      if (status.textContent.startsWith('Loaded ')) resolve(performance.now() - start);
      if (status.textContent.startsWith('Could not')) resolve(Number.NaN);
    }).observe(status, { childList: true, characterData: true, subtree: true });
  });
}`;

// --- In the desktop host -------------------------------------------------------------------

// The host's page cannot import a module of its own choosing (its policy allows scripts of its
// origin only); PDF.js goes in as a classic script with its exports on one global, evaluated
// the way the test driver runs every script.
const pdfjsScript = (await build({
  stdin: { contents: "export * from 'pdfjs-dist';", resolveDir: process.cwd() },
  bundle: true, format: 'iife', globalName: 'benchPdfjs', minify: true, write: false, logLevel: 'warning',
})).outputFiles[0].text;

const loadEnd = `
  for (;;) {
    const [navigation] = performance.getEntriesByType('navigation');
    if (navigation && navigation.loadEventEnd > 0) return true;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }`;

// Hands the file's bytes to the page as a File under `window.benchFile`; not timed.
async function giveFile(host, [name, bytes]) {
  await host.evaluate(`
    const text = ${JSON.stringify(Buffer.from(bytes).toString('base64'))};
    const bytes = Uint8Array.fromBase64 ? Uint8Array.fromBase64(text) : Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    window.benchFile = new File([bytes], ${JSON.stringify(name)}, { type: 'application/pdf' });
    return bytes.length;`);
}

async function hostPageLoaded(host) {
  for (;;) {
    try {
      if (await host.evaluate(loadEnd)) return;
    } catch { /* the page was between documents */ }
    await pause(20);
  }
}

async function hostReload(host) {
  await host.evaluate('setTimeout(() => location.reload(), 0); return true;');
  await pause(100);
  await hostPageLoaded(host);
}

const hostEditorOpen = (host) => host.evaluate(`
  ${timeEditorOpen}
  document.getElementById('startupDismiss').click();
  const input = document.getElementById('pdf');
  const timed = timeEditorOpen(input);
  const chosen = new DataTransfer();
  chosen.items.add(window.benchFile);
  input.files = chosen.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  return timed;`);

async function hostPdfjsOpen(host) {
  await host.evaluate(`${pdfjsScript}; window.benchPdfjs = benchPdfjs; return true;`);
  return host.evaluate(`${pdfjsAlone}; return pdfjsAlone(window.benchPdfjs, window.benchFile);`);
}

const hostCases = [
  ['editor, 100 records', 'stamped', hostEditorOpen],
  ['editor, no records', 'plain', hostEditorOpen],
  ['PDF.js alone, 100-record file', 'stamped', hostPdfjsOpen],
  ['PDF.js alone, plain file', 'plain', hostPdfjsOpen],
];

// One open in a page that reloaded and then settled for SETTLE_MS.
async function hostSettledRun(host, [, file, open]) {
  await hostReload(host);
  await giveFile(host, files[file]);
  await pause(SETTLE_MS);
  const ms = await open(host);
  if (Number.isNaN(ms)) throw new Error(`${file} did not open in the host`);
  return ms;
}

// The first open of a new host process, as soon as its page has loaded.
async function hostFirstRun(xvfb, [, file, open]) {
  const host = await startHost({ xvfb });
  try {
    await host.waitForEvent('load-finished');
    await hostPageLoaded(host);
    await giveFile(host, files[file]);
    const ms = await open(host);
    if (Number.isNaN(ms)) throw new Error(`${file} did not open in the host`);
    return ms;
  } finally {
    await host.stop();
  }
}

// Runs every case once per round, a warm-up round first, and returns the times by case label.
async function rounds(cases, runOne) {
  const times = Object.fromEntries(cases.map(([label]) => [label, []]));
  for (let round = 0; round <= runs; round += 1) {
    for (const entry of cases) {
      const ms = await runOne(entry);
      if (round > 0) times[entry[0]].push(ms);
    }
  }
  return times;
}

function report(title, times) {
  console.log(title);
  const medians = Object.fromEntries(Object.entries(times).map(([label, list]) => [label, median(list)]));
  for (const [label, list] of Object.entries(times)) {
    console.log(`  ${label.padEnd(32)} median ${medians[label].toFixed(1).padStart(7)} ms `
      + `(min ${Math.min(...list).toFixed(1)}, max ${Math.max(...list).toFixed(1)})`);
  }
  const ratio = (editor, alone) => (medians[editor] / medians[alone]).toFixed(2);
  console.log(`  editor / PDF.js alone: 100 records ${ratio('editor, 100 records', 'PDF.js alone, 100-record file')}×, `
    + `no records ${ratio('editor, no records', 'PDF.js alone, plain file')}× (target ≤ 1.30×)`);
  return medians;
}

console.log(`document: ${PAGES} pages, ${(plain.length / 1024).toFixed(0)} KiB plain, `
  + `${(stamped.length / 1024 / 1024).toFixed(1)} MiB with ${STAMPS} stamp records; median of ${runs} interleaved rounds `
  + '(other work on the machine adds noise; compare the ratios, taken from the same rounds)');

const summary = {};
// -noreset: the server must not reset between the hosts that come and go on it.
const xvfb = await startXvfb({ args: ['-noreset'] });
try {
  if (part('settled')) {
    const host = await startHost({ xvfb });
    try {
      await host.waitForEvent('load-finished');
      await hostPageLoaded(host);
      summary.hostSettled = report(`desktop host (WebKitGTK), page settled ${SETTLE_MS} ms after its load:`,
        await rounds(hostCases, (entry) => hostSettledRun(host, entry)));
    } finally {
      await host.stop();
    }
  }
  if (part('first')) summary.hostFirst = report('desktop host (WebKitGTK), first open right after start-up (a new process each run):',
    await rounds(hostCases, (entry) => hostFirstRun(xvfb, entry)));
} finally {
  await xvfb.stop();
}

// --- In headless Chromium (secondary) ------------------------------------------------------

async function chromiumEditorOpen(page, [name, bytes]) {
  await page.reload({ waitUntil: 'load' });
  await page.getByRole('button', { name: 'Continue without a file' }).click();
  // A statement, not an expression: the evaluation must not wait for the open it sets up.
  await page.evaluate(`(() => { window.benchOpen = (${timeEditorOpen})(document.getElementById('pdf')); })()`);
  await page.locator('#pdf').setInputFiles(pdfFile(name, bytes));
  return page.evaluate(() => window.benchOpen);
}

async function chromiumPdfjsOpen(page, [name, bytes]) {
  await page.reload({ waitUntil: 'load' });
  await page.evaluate(() => {
    const input = Object.assign(document.createElement('input'), { type: 'file', id: 'benchFile', hidden: true });
    document.body.append(input);
  });
  await page.locator('#benchFile').setInputFiles(pdfFile(name, bytes));
  return page.evaluate(`(async () => {
    ${pdfjsAlone}
    return pdfjsAlone(await import('/bench/pdf.min.mjs'), document.getElementById('benchFile').files[0]);
  })()`);
}

const app = part('chromium') ? await openApp() : null;
if (app) try {
  const { page } = app;
  // The renderer alone, served from the page's own origin so that its policy allows it.
  await page.route('**/bench/pdf.min.mjs', (route) => route.fulfill({ contentType: 'text/javascript', body: pdfjsModule }));
  const chromiumCases = [
    ['editor, 100 records', 'stamped', chromiumEditorOpen],
    ['editor, no records', 'plain', chromiumEditorOpen],
    ['PDF.js alone, 100-record file', 'stamped', chromiumPdfjsOpen],
    ['PDF.js alone, plain file', 'plain', chromiumPdfjsOpen],
  ];
  summary.chromium = report('headless Chromium (secondary), freshly loaded page:',
    await rounds(chromiumCases, async ([, file, open]) => {
      const ms = await open(page, files[file]);
      if (Number.isNaN(ms)) throw new Error(`${file} did not open in Chromium`);
      return ms;
    }));
} finally {
  app.errors.length = 0;
  await app.close();
}
console.log(JSON.stringify({ runs, summary }));
