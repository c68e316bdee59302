// Start-up of the editor against Debian's chromium in app mode on the same page.
//
//   node bench/startup/run.mjs [--runs N]
//
// For each run: the time from exec to the page's load event (the page's own clock, which is the
// system clock, against the moment of spawn), and the memory of the whole process tree (the host
// or browser and every process it started) two seconds after load: resident set (RSS, shared pages
// counted in every process) and proportional set (PSS, shared pages divided). Prints the median
// of each figure. PSS depends on what else maps the same libraries (other WebKit or chromium
// processes on the machine), so RSS is the steadier figure. The editor runs as
// velm-inkwarden-testdriver (its own start-up plus a script line on stdin to read the page's
// clock); chromium gets the page from the loopback test server.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { startXvfb, startHost, buildDir } from '../../tests/desktop/support/host.mjs';
import { median } from '../support.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 5;
const settleMs = 2000;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Every process whose ancestry reaches `root`, root included.
function processTree(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* ended meanwhile */ }
  }
  const tree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!tree.has(pid) && tree.has(parent)) { tree.add(pid); grew = true; }
    }
  }
  return [...tree];
}

function treeMemory(root) {
  let rss = 0;
  let pss = 0;
  const pids = processTree(root);
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
    } catch { /* ended meanwhile */ }
  }
  return { rssMiB: rss / 1024, pssMiB: pss / 1024, processes: pids.length };
}

const loadEnd = `
  for (;;) {
    const [navigation] = performance.getEntriesByType('navigation');
    if (navigation && navigation.loadEventEnd > 0) return performance.timeOrigin + navigation.loadEventEnd;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }`;

async function measureHost(xvfb) {
  const host = await startHost({ xvfb });
  try {
    await host.waitForEvent('load-finished');
    const loaded = await host.evaluate(loadEnd);
    await pause(settleMs);
    return { ms: loaded - host.started, ...treeMemory(host.child.pid) };
  } finally {
    await host.stop();
  }
}

async function startLoopbackServer() {
  const server = spawn(path.join(buildDir, 'velm-loopback-server'), ['--port', '0'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let text = '';
  for await (const chunk of server.stdout) {
    text += chunk;
    const match = /listening on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(text);
    if (match) return { url: match[1], stop: () => server.kill('SIGTERM') };
  }
  throw new Error('the loopback server did not start');
}

async function measureChromium(xvfb, baseUrl) {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'velm-bench-chromium-'));
  const started = Date.now();
  const browser = spawn('/usr/bin/chromium', [
    `--app=${baseUrl}index.html`, `--user-data-dir=${profile}`, '--window-size=1360,900',
    '--no-sandbox', '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--remote-debugging-port=0',
  ], { env: { ...process.env, DISPLAY: xvfb.display }, stdio: 'ignore', detached: true });
  try {
    const portFile = path.join(profile, 'DevToolsActivePort');
    while (!existsSync(portFile) || !readFileSync(portFile, 'utf8').includes('\n')) await pause(20);
    const port = readFileSync(portFile, 'utf8').split('\n')[0];
    const cdp = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
    let page;
    while (!(page = cdp.contexts().flatMap((context) => context.pages()).find((p) => p.url().startsWith(baseUrl)))) await pause(20);
    const loaded = await page.evaluate(`(async () => {${loadEnd}})()`);
    await pause(settleMs);
    const memory = treeMemory(browser.pid);
    await cdp.close();
    return { ms: loaded - started, ...memory };
  } finally {
    // Chromium runs in a process group of its own; its helpers go with it before the profile does.
    const helpers = processTree(browser.pid);
    try { process.kill(-browser.pid, 'SIGTERM'); } catch { /* already gone */ }
    if (browser.exitCode === null && browser.signalCode === null) await once(browser, 'exit');
    while (helpers.some((pid) => existsSync(`/proc/${pid}`))) await pause(50);
    try {
      rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch (error) {
      console.error(`could not remove ${profile}: ${error.message}`);
    }
  }
}

// -noreset: each host's short-lived connections (the context thread reads the window manager's
// icon size) would otherwise make the server reset between them and the toolkit's own.
const xvfb = await startXvfb({ args: ['-noreset'] });
const server = await startLoopbackServer();
const results = { host: [], chromium: [] };
try {
  for (let i = 0; i < runs; ++i) {
    results.host.push(await measureHost(xvfb));
    results.chromium.push(await measureChromium(xvfb, server.url));
  }
} finally {
  server.stop();
  await xvfb.stop();
}

const summary = Object.fromEntries(Object.entries(results).map(([name, list]) => [name, {
  execToLoadMs: Math.round(median(list.map((r) => r.ms))),
  rssMiB: Math.round(median(list.map((r) => r.rssMiB))),
  pssMiB: Math.round(median(list.map((r) => r.pssMiB))),
  processes: median(list.map((r) => r.processes)),
}]));
console.log(`start-up, median of ${runs} runs (exec to load event; memory of the process tree ${settleMs} ms after load)`);
console.log('                      exec→load   RSS     PSS     processes');
for (const [name, figures] of Object.entries(summary)) {
  const label = name === 'host' ? 'velm-inkwarden' : 'chromium --app';
  console.log(`${label.padEnd(20)}  ${String(figures.execToLoadMs).padStart(6)} ms  ${String(figures.rssMiB).padStart(4)} MiB ${String(figures.pssMiB).padStart(4)} MiB  ${figures.processes}`);
}
console.log(JSON.stringify({ runs, summary, results }));
