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
import { readFileSync, readdirSync } from 'node:fs';
import { PDFDocument } from 'pdf-lib';
import { chromium } from 'playwright-core';
import { startXvfb, startHost } from '../tests/desktop/support/host.mjs';
import { loopbackServer, makePdf } from '../tests/support/browser.mjs';
import { previewViewports, record } from '../tests/records/support.mjs';
import { writeStampToPage } from '../frontend/src/records.js';
import { median, rssMiB, sampleMemory } from './support.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at >= 0 ? process.argv[at + 1] : fallback;
};
const counts = option('counts', '1000,10000').split(',').map(Number);
const engines = option('engines', 'host,chromium').split(',');
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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

function processes() {
  const list = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      list.push({
        pid: Number(entry),
        parent: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]),
        name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')),
        cmdline: readFileSync(`/proc/${entry}/cmdline`, 'utf8'),
      });
    } catch { /* ended meanwhile */ }
  }
  return list;
}

function descendant(root, match) {
  const all = processes();
  const byPid = new Map(all.map((p) => [p.pid, p]));
  const inTree = (pid) => {
    for (let at = pid; at > 1; at = byPid.get(at)?.parent ?? 0) if (at === root) return true;
    return false;
  };
  return all.find((p) => match(p) && inTree(p.pid))?.pid;
}

// Chooses the file in the page and resolves once it is shown; the page's own clock.
const openInPage = (base64, name) => `
  const bytes = Uint8Array.from(atob(${JSON.stringify(base64)}), (c) => c.charCodeAt(0));
  const files = new DataTransfer();
  files.items.add(new File([bytes], ${JSON.stringify(name)}, { type: 'application/pdf' }));
  const input = document.getElementById('pdf');
  input.files = files.files;
  const started = performance.now();
  input.dispatchEvent(new Event('change', { bubbles: true }));
  for (;;) {
    const status = document.getElementById('status').textContent;
    if (document.body.dataset.state !== 'busy' && /^(Loaded |Could not open PDF)/.test(status)) break;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  return { ms: performance.now() - started, status: document.getElementById('status').textContent,
    placed: document.querySelectorAll('.placed-stamp').length };`;

async function levelBefore(pid) {
  await pause(1500);
  return rssMiB(pid);
}

async function inHost(xvfb, base64, name) {
  const host = await startHost({ xvfb });
  try {
    await host.waitForEvent('load-finished');
    await host.evaluate(`for (;;) {
      if (document.getElementById('stampCanvas')?.width === 1997) break;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    document.getElementById('startupDismiss').click();
    return true;`);
    const pid = descendant(host.child.pid, (p) => p.name.startsWith('WebKitWebProces'));
    if (!pid) throw new Error('no web process of the host was found');
    const before = await levelBefore(pid);
    const stop = sampleMemory(pid);
    const result = await host.evaluate(openInPage(base64, name));
    return { ...result, beforeMiB: before, peakMiB: stop() };
  } finally {
    await host.stop();
  }
}

async function inChromium(base64, name) {
  const baseUrl = await loopbackServer();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1360, height: 900 } });
    let crashed = false;
    page.on('crash', () => { crashed = true; });
    await page.goto(new URL('index.html', baseUrl).href, { waitUntil: 'load' });
    await page.waitForFunction(() => document.getElementById('stampCanvas')?.width === 1997);
    await page.click('#startupDismiss');
    const renderers = processes().filter((p) => p.cmdline.includes('--type=renderer') && p.cmdline.includes('chromium'));
    // The newest renderer is this page's.
    const pid = renderers.sort((a, b) => b.pid - a.pid)[0]?.pid;
    const before = await levelBefore(pid);
    const stop = sampleMemory(pid);
    try {
      const result = await page.evaluate(`(async () => { ${openInPage(base64, name)} })()`);
      return { ...result, beforeMiB: before, peakMiB: stop() };
    } catch (error) {
      return { error: crashed ? 'the renderer crashed' : error.message, beforeMiB: before, peakMiB: stop() };
    }
  } finally {
    await browser.close();
  }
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
