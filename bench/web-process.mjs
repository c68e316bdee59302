// Opening a file in the page of the desktop host (WebKitGTK under Xvfb,
// velm-inkwarden-testdriver) or of headless Chromium, with the web process's resident memory
// sampled all along (VmRSS every 10 ms; in Chromium the renderer's): shared by the benchmarks
// that measure what an open costs.
import { readFileSync, readdirSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { pastStartup, startHost } from '../tests/desktop/support/host.mjs';
import { loopbackServer } from '../tests/support/browser.mjs';
import { rssMiB, sampleMemory } from './support.mjs';

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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

// The file, handed to the page as a File kept in `window.benchFile`, in pieces of base64 small
// enough that decoding them costs the page little: the level before the open is taken with the
// file in the page, as a file chosen in the picker is, and the open's peak is then the page's own.
const PIECE = 4 * 1024 * 1024;
const handOver = (base64, name) => [
  'window.benchParts = []; return true;',
  ...Array.from({ length: Math.ceil(base64.length / PIECE) }, (_, k) => `
    window.benchParts.push(Uint8Array.from(atob(${JSON.stringify(base64.slice(k * PIECE, (k + 1) * PIECE))}), (c) => c.charCodeAt(0)));
    return true;`),
  `window.benchFile = new File(window.benchParts, ${JSON.stringify(name)}, { type: 'application/pdf' });
   window.benchParts = null;
   return true;`,
];

// Chooses the handed-over file in the page and resolves once its open has ended; the page's own clock.
const openInPage = `
  const files = new DataTransfer();
  files.items.add(window.benchFile);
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

export async function inHost(xvfb, base64, name) {
  const host = await startHost({ xvfb });
  try {
    await pastStartup(host);
    const pid = descendant(host.child.pid, (p) => p.name.startsWith('WebKitWebProces'));
    if (!pid) throw new Error('no web process of the host was found');
    for (const script of handOver(base64, name)) await host.evaluate(script);
    const before = await levelBefore(pid);
    const stop = sampleMemory(pid);
    const result = await host.evaluate(openInPage);
    return { ...result, beforeMiB: before, peakMiB: stop() };
  } finally {
    await host.stop();
  }
}

export async function inChromium(base64, name) {
  const baseUrl = await loopbackServer();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1360, height: 900 } });
    let crashed = false;
    page.on('crash', () => { crashed = true; });
    await page.goto(new URL('index.html', baseUrl).href, { waitUntil: 'load' });
    await page.waitForFunction(() => document.getElementById('stampCanvas')?.width === 1997);
    await page.click('#startupDismiss');
    // The newest renderer of this benchmark's own browser is this page's: other programs on the
    // machine may run Chromiums of their own.
    const all = processes();
    const byPid = new Map(all.map((p) => [p.pid, p]));
    const ours = (pid) => {
      for (let at = pid; at > 1; at = byPid.get(at)?.parent ?? 0) if (at === process.pid) return true;
      return false;
    };
    const renderers = all.filter((p) => p.cmdline.includes('--type=renderer') && ours(p.pid));
    const pid = renderers.sort((a, b) => b.pid - a.pid)[0]?.pid;
    for (const script of handOver(base64, name)) await page.evaluate(`(async () => { ${script} })()`);
    const before = await levelBefore(pid);
    const stop = sampleMemory(pid);
    try {
      const result = await page.evaluate(`(async () => { ${openInPage} })()`);
      return { ...result, beforeMiB: before, peakMiB: stop() };
    } catch (error) {
      return { error: crashed ? 'the renderer crashed' : error.message, beforeMiB: before, peakMiB: stop() };
    }
  } finally {
    await browser.close();
  }
}
