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

// Chooses the file in the page and resolves once its open has ended; the page's own clock.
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

export async function inHost(xvfb, base64, name) {
  const host = await startHost({ xvfb });
  try {
    await pastStartup(host);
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
