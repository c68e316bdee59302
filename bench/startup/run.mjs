// Start-up of the editor against the platform's floor and against Debian's chromium in app mode.
//
//   node bench/startup/run.mjs [--runs N] [--variants]
//
// Subjects, taking turns within each round (a warm-up round first, not counted):
// - the editor, run as velm-inkwarden-testdriver (its own start-up plus a script line on stdin);
// - the bare window (velm-bench-bare-window: one GTK window with one web view, the editor's
//   web-context and rendering settings, no bridge, no services) on the same built page, served
//   from desktop-dist/, and on a one-line page;
// - chromium --app on the same page from the loopback test server.
// With --variants the editor also runs with WebKit's and GTK's own rendering variables set, one
// variant a subject, to compare rendering settings in the same rounds.
//
// For each run, on the page's own clock (the system clock) against the moment of spawn: first
// contentful paint, the end of the load event, and the first frame with the start-up dialog
// (the second animation frame after the load event: a frame drawn once the page stood complete,
// its dialog open), then the proportional set size (PSS) of every process of the tree two
// seconds after the load, by kind of process. Prints medians and each figure's ratio to the bare
// window and to chromium. PSS depends on what else maps the same libraries (other WebKit or
// chromium processes on the machine); the machine is shared, so compare ratios of one run.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { startXvfb, startHost, buildDir, repoRoot } from '../../tests/desktop/support/host.mjs';
import { median } from '../support.mjs';

const argument = (name) => process.argv[process.argv.indexOf(name) + 1];
const runs = Number(process.argv.includes('--runs') ? argument('--runs') : 5) || 5;
const settleMs = 2000;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const bareWindow = path.join(buildDir, 'bench/startup/velm-bench-bare-window');
const dist = path.join(repoRoot, 'desktop-dist');

// The page's start-up times; the same body runs in every subject (see bare_window.c).
const PROBE = `
  for (;;) {
    const [n] = performance.getEntriesByType('navigation');
    if (n && n.loadEventEnd > 0) break;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const frame = performance.now();
  const [n] = performance.getEntriesByType('navigation');
  const fcp = performance.getEntriesByName('first-contentful-paint')[0];
  return JSON.stringify({ origin: performance.timeOrigin, fcp: fcp ? fcp.startTime : null, load: n.loadEventEnd, frame });`;

function times(started, text) {
  const probe = JSON.parse(text);
  if (probe.error) throw new Error(probe.error);
  const at = (ms) => (ms === null ? Number.NaN : probe.origin + ms - started);
  return { fcp: at(probe.fcp), load: at(probe.load), frame: at(probe.frame) };
}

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

// A process's kind: WebKit's helpers by name, chromium's by --type, the root as "ui".
function processKind(pid, root) {
  if (pid === root) return 'ui';
  try {
    const type = /--type=([a-z-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'latin1'))?.[1];
    if (type) return type;
    const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    return { WebKitWebProces: 'web', WebKitNetworkPr: 'network', WebKitGPUProces: 'gpu' }[name] ?? name;
  } catch {
    return 'ended';
  }
}

// PSS in MiB, in total and by kind of process (processes of one kind added up).
function treeMemory(root) {
  const byKind = {};
  let total = 0;
  for (const pid of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const pss = Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]) / 1024;
      const kind = processKind(pid, root);
      byKind[kind] = (byKind[kind] ?? 0) + pss;
      total += pss;
    } catch { /* ended meanwhile, or a kernel thread */ }
  }
  return { pss: total, byKind };
}

async function measureEditor(xvfb, env = {}) {
  const host = await startHost({ xvfb, env });
  try {
    await host.waitForEvent('load-finished');
    const result = times(host.started, await host.evaluate(PROBE));
    await pause(settleMs);
    return { ...result, ...treeMemory(host.child.pid) };
  } finally {
    await host.stop();
  }
}

async function measureBare(xvfb, page) {
  const started = Date.now();
  const child = spawn(bareWindow, [page], {
    env: { ...process.env, DISPLAY: xvfb.display, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1' },
    stdio: ['ignore', 'pipe', 'inherit'],
    detached: true,
  });
  try {
    const [line] = await once(createInterface({ input: child.stdout }), 'line');
    const result = times(started, line);
    await pause(settleMs);
    return { ...result, ...treeMemory(child.pid) };
  } finally {
    const members = processTree(child.pid);
    try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
    while (members.some((pid) => existsSync(`/proc/${pid}`))) await pause(50);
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
    const result = times(started, await page.evaluate(`(async () => {${PROBE}})()`));
    await pause(settleMs);
    const memory = treeMemory(browser.pid);
    await cdp.close();
    return { ...result, ...memory };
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

// Rendering variants of WebKit and GTK, tried on the editor with --variants (on top of the
// editor's own choice, which leaves a value already in the environment as it is).
const variants = {
  "WebKit's and GTK's defaults (compositing, GL in GTK)": { WEBKIT_DISABLE_COMPOSITING_MODE: '0', GDK_GL: '' },
  'defaults, DMABuf renderer off': { WEBKIT_DISABLE_COMPOSITING_MODE: '0', GDK_GL: '', WEBKIT_DISABLE_DMABUF_RENDERER: '1' },
  'defaults, CPU rendering': { WEBKIT_DISABLE_COMPOSITING_MODE: '0', GDK_GL: '', WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' },
  'compositing off, GL in GTK': { GDK_GL: '' },
};

// -noreset: each host's short-lived connections (the context thread reads the window manager's
// icon size) would otherwise make the server reset between them and the toolkit's own.
const xvfb = await startXvfb({ args: ['-noreset'] });
const server = await startLoopbackServer();
const subjects = [
  ['velm-inkwarden', () => measureEditor(xvfb)],
  ['bare window, same page', () => measureBare(xvfb, dist)],
  ['bare window, one line', () => measureBare(xvfb, '--line')],
  ['chromium --app', () => measureChromium(xvfb, server.url)],
  ...(process.argv.includes('--variants')
    ? Object.entries(variants).map(([name, env]) => [`velm-inkwarden, ${name}`, () => measureEditor(xvfb, env)])
    : []),
];
const results = Object.fromEntries(subjects.map(([name]) => [name, []]));
try {
  for (let round = 0; round <= runs; ++round) {
    for (const [name, measure] of subjects) {
      const result = await measure();
      if (round > 0) results[name].push(result);
    }
  }
} finally {
  server.stop();
  await xvfb.stop();
}

const figures = ['fcp', 'load', 'frame', 'pss'];
const summary = Object.fromEntries(Object.entries(results).map(([name, list]) => {
  const kinds = [...new Set(list.flatMap((r) => Object.keys(r.byKind)))];
  return [name, {
    ...Object.fromEntries(figures.map((figure) => [figure, median(list.map((r) => r[figure]))])),
    byKind: Object.fromEntries(kinds.map((kind) => [kind, median(list.map((r) => r.byKind[kind] ?? 0))])),
  }];
}));

const cell = (value, unit) => `${Number.isNaN(value) ? '—' : Math.round(value)} ${unit}`.padStart(9);
console.log(`start-up, median of ${runs} interleaved rounds after a warm-up round; from spawn, on the page's clock;`
  + ` PSS ${settleMs} ms after load. The machine is shared: compare the ratios, taken from the same rounds.`);
console.log(`${''.padEnd(44)}      FCP      load  1st frame       PSS`);
for (const [name, s] of Object.entries(summary)) {
  console.log(`${name.padEnd(44)}${cell(s.fcp, 'ms')} ${cell(s.load, 'ms')} ${cell(s.frame, 'ms')} ${cell(s.pss, 'MiB')}`);
}
const ratioLine = (name, reference) => {
  const s = summary[name];
  const r = summary[reference];
  const ratio = (figure) => (s[figure] / r[figure]).toFixed(2).padStart(7);
  console.log(`  ${name} / ${reference}:`.padEnd(60) + figures.map((figure) => `${figure} ${ratio(figure)}×`).join('  '));
};
console.log('ratios:');
for (const name of Object.keys(summary).filter((n) => n.startsWith('velm-inkwarden'))) {
  for (const reference of ['bare window, one line', 'bare window, same page', 'chromium --app']) ratioLine(name, reference);
}
console.log('PSS by process (MiB):');
for (const [name, s] of Object.entries(summary)) {
  console.log(`  ${name.padEnd(42)} ${Object.entries(s.byKind).map(([kind, mib]) => `${kind} ${Math.round(mib)}`).join(', ')}`);
}
const editor = summary['velm-inkwarden'];
const line = summary['bare window, one line'];
console.log(`targets: first frame with the dialog ${Math.round(editor.frame)} ms (≤ 1250 ms at low load), `
  + `PSS ${Math.round(editor.pss)} MiB (≤ 260 MiB), `
  + `first frame ${(editor.frame / line.frame).toFixed(2)}× the bare window with one line (≤ 1.35×)`);
// startup.js opens the dialog while the markup is read, so the editor's first contentful paint
// already shows it, ahead of the load event that waits for the module.
console.log(`  the dialog in the first contentful paint: ${Math.round(editor.fcp)} ms, `
  + `${(editor.fcp / line.fcp).toFixed(2)}× the one-line page's first contentful paint, `
  + `${(editor.fcp / line.frame).toFixed(2)}× its first frame`);
console.log(JSON.stringify({ runs, summary }));
