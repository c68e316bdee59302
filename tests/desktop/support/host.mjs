// Starts the host in a real window under a private Xvfb and drives its page. Each call of
// startHost gets its own X server on a free display, so tests never share one.
import { spawn, execFile } from 'node:child_process';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
export const buildDir = process.env.VELM_HOST_BUILD
  ? path.resolve(repoRoot, process.env.VELM_HOST_BUILD)
  : path.join(repoRoot, 'build/host');
export const hostBinary = path.join(buildDir, 'velm-inkwarden');
export const driverBinary = path.join(buildDir, 'velm-inkwarden-testdriver');
export const closeTool = path.join(buildDir, 'velm-x11-close');

for (const binary of [hostBinary, driverBinary, closeTool]) {
  if (!existsSync(binary)) throw new Error(`${binary} is missing: build the host first (make build)`);
}

// What a test leaves running when it fails before its clean-up (X servers, hosts with their
// web view processes) is ended with the test process, so that nothing outlives the suite.
const leftBehind = new Set();
process.on('exit', () => {
  for (const end of leftBehind) end();
});
function endAtExit(child, { group = false } = {}) {
  const end = () => {
    try {
      if (group) process.kill(-child.pid, 'SIGKILL');
      else child.kill('SIGKILL');
    } catch {
      // already gone
    }
  };
  leftBehind.add(end);
  child.on('exit', () => { if (!group) leftBehind.delete(end); });
  return () => leftBehind.delete(end);
}

// An Xvfb of our own; -displayfd makes it pick a free display and tell us which. -r: a key that a
// test presses must not repeat when a loaded machine delays its release. -noreset: the host's
// context thread makes a short X connection of its own before the toolkit connects, and a server
// that resets when that last client leaves refuses the toolkit's display. `args` go to Xvfb as well.
export async function startXvfb({ width = 1600, height = 1000, args = [] } = {}) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-r', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset', ...args], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let text = '';
  for await (const chunk of xvfb.stdio[3]) {
    text += chunk;
    if (text.includes('\n')) break;
  }
  const display = `:${text.trim()}`;
  const exited = new Promise((resolve) => xvfb.on('exit', resolve));
  endAtExit(xvfb);
  return {
    display,
    stop: () => endChild(xvfb, exited),
  };
}

// Runs a command against the given display. A command that waits for a window (xdotool's
// --sync) would wait for ever for one that never comes, so each gets a time limit.
export const commandTimeoutMs = 90000;
export async function onDisplay(display, command, args, { timeoutMs = commandTimeoutMs } = {}) {
  try {
    const { stdout } = await run(command, args, {
      env: { ...process.env, DISPLAY: display }, encoding: 'buffer', maxBuffer: 64 << 20, timeout: timeoutMs, killSignal: 'SIGKILL',
    });
    return stdout;
  } catch (error) {
    if (error.killed) throw new Error(`${command} ${args.join(' ')} did not finish within ${timeoutMs / 1000} s`);
    throw error;
  }
}

// Resolves with the first true value that `check` gives, trying every 100 ms; fails after `limit` ms.
export async function waitUntil(what, check, limit = 120000) {
  const deadline = Date.now() + limit;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Waits for a child process's end for at most `graceMs`, then kills it.
async function endChild(child, exited, graceMs = 10000) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(() => resolve('late'), graceMs); });
  if ((await Promise.race([exited, late])) === 'late') {
    child.kill('SIGKILL');
    await exited;
  }
  clearTimeout(timer);
}

// Whether a process of the group still runs. Its members that have ended stay zombies until
// the process that inherits them from the host reaps them, which here takes a second or more.
function groupRuns(pgid) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'latin1');
    } catch {
      continue; // ended meanwhile
    }
    // pid (comm) state ppid pgrp ...: comm may hold spaces and parentheses.
    const [state, , group] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(group) === pgid && state !== 'Z') return true;
  }
  return false;
}

// The web view's processes may outlive the host for a moment and write their caches; a test
// that removes its folders afterwards waits for the whole group, and ends it if it lingers.
async function endProcessGroup(pgid, graceMs = 5000) {
  const deadline = Date.now() + graceMs;
  while (groupRuns(pgid) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
  if (groupRuns(pgid)) process.kill(-pgid, 'SIGKILL');
}

export async function startHost({ binary = driverBinary, args = [], xvfb, env = {} } = {}) {
  const server = xvfb ?? (await startXvfb());
  // Hosts run side by side, so each keeps the web view's caches and storage in a folder of its
  // own unless the test names one.
  const storage = env.XDG_DATA_HOME ? null : mkdtempSync(path.join(tmpdir(), 'velm-host-storage-'));
  const ownStorage = storage ? { XDG_CACHE_HOME: path.join(storage, 'cache'), XDG_DATA_HOME: path.join(storage, 'data') } : {};
  const started = Date.now();
  const child = spawn(binary, args, {
    env: { ...process.env, DISPLAY: server.display, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1', ...ownStorage, ...env },
    stdio: ['pipe', 'pipe', 'pipe'],
    // Its own process group, so stop() can wait for WebKit's helper processes as well.
    detached: true,
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  // The group, not just the host: its web view processes may outlive it.
  const ended = endAtExit(child, { group: true });

  const pending = new Map();
  const events = [];
  const eventWaiters = [];
  const consoleLines = [];
  let nextId = 1;
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (!line.startsWith('{')) {
      consoleLines.push(line);
      return;
    }
    const message = JSON.parse(line);
    if (message.event) {
      events.push(message);
      for (const waiter of eventWaiters.splice(0)) waiter();
      return;
    }
    const waiter = pending.get(message.id);
    pending.delete(message.id);
    if (message.ok) waiter?.resolve(message.value);
    else waiter?.reject(new Error(message.error));
  });

  // A host that ends fails every call still waiting for the page.
  exited.then((status) => {
    for (const waiter of pending.values()) waiter.reject(new Error(`host exited (${JSON.stringify(status)}): ${stderr}`));
    pending.clear();
  });

  const host = {
    display: server.display,
    child,
    started,
    exited,
    events,
    consoleLines,
    get stderr() { return stderr; },
    // Runs an async function body in the page and resolves with its JSON result; a page that has
    // not answered within `timeoutMs` fails the call.
    evaluate(js, timeoutMs = 120000) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          pending.delete(id);
          reject(new Error(`the page did not answer within ${timeoutMs / 1000} s: ${js.slice(0, 200)}`));
        }, timeoutMs);
        const settle = (how) => (value) => { clearTimeout(timer); how(value); };
        pending.set(id, { resolve: settle(resolve), reject: settle(reject) });
        child.stdin.write(`${JSON.stringify({ id, js })}\n`);
      });
    },
    // Resolves with the milliseconds that the host's main loop took to answer a ping.
    ping(timeoutMs = 120000) {
      const id = nextId++;
      const started = performance.now();
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          pending.delete(id);
          reject(new Error(`the host did not answer a ping within ${timeoutMs / 1000} s`));
        }, timeoutMs);
        pending.set(id, {
          resolve: () => { clearTimeout(timer); resolve(performance.now() - started); },
          reject: (error) => { clearTimeout(timer); reject(error); },
        });
        child.stdin.write(`${JSON.stringify({ id, ping: true })}\n`);
      });
    },
    async waitForEvent(name, timeoutMs = 30000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const found = events.find((event) => event.event === name);
        if (found) return found;
        if (Date.now() > deadline) throw new Error(`no ${name} event; stderr: ${stderr}`);
        await Promise.race([
          new Promise((resolve) => eventWaiters.push(resolve)),
          new Promise((resolve) => setTimeout(resolve, 100)),
          exited.then((status) => { throw new Error(`host exited (${JSON.stringify(status)}): ${stderr}`); }),
        ]);
      }
    },
    // The X window of the host's top-level titled "VELM Inkwarden"; a host that ends first fails
    // the wait.
    async windowId() {
      const out = await Promise.race([
        onDisplay(server.display, 'xdotool', ['search', '--sync', '--name', '^VELM Inkwarden$']),
        exited.then((status) => { throw new Error(`host exited (${JSON.stringify(status)}) before its window showed: ${stderr}`); }),
      ]);
      return out.toString().trim().split('\n')[0];
    },
    async geometry() {
      const out = (await onDisplay(server.display, 'xwininfo', ['-id', await host.windowId()])).toString();
      const width = Number(/Width: (\d+)/.exec(out)[1]);
      const height = Number(/Height: (\d+)/.exec(out)[1]);
      return { width, height };
    },
    // The colour of one pixel of the window, as [r, g, b], from a screenshot of the X server.
    async pixelAt(x, y) {
      const out = (await onDisplay(server.display, 'import', ['-window', await host.windowId(), '-crop', `1x1+${x}+${y}`, 'txt:-'])).toString();
      const match = /srgb\((\d+),(\d+),(\d+)\)/.exec(out) ?? /#([0-9A-F]{2})([0-9A-F]{2})([0-9A-F]{2})/i.exec(out);
      if (!match) throw new Error(`unreadable pixel: ${out}`);
      return match[0].startsWith('#') ? match.slice(1, 4).map((hex) => parseInt(hex, 16)) : match.slice(1, 4).map(Number);
    },
    async screenshot(file) {
      await onDisplay(server.display, 'import', ['-window', 'root', file]);
    },
    async close() {
      await onDisplay(server.display, closeTool, [await host.windowId()]);
    },
    async stop() {
      await endChild(child, exited);
      await endProcessGroup(child.pid);
      ended();
      if (storage) rmSync(storage, { recursive: true, force: true });
      if (!xvfb) await server.stop();
    },
  };
  return host;
}

// Once the page has loaded and its start-up has drawn the stamp canvas, dismisses the start-up
// dialog, as a user who opens files from the header's picker does.
export async function pastStartup(host) {
  await host.waitForEvent('load-finished');
  await host.evaluate(`for (;;) {
    if (document.getElementById('stampCanvas')?.width === 1997) break;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  document.getElementById('startupDismiss').click();
  return true;`);
}
