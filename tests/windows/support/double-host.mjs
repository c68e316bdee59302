// Starts the test build of the Windows editor under wine (the product's entry and start-up, with
// the double of the WebView2 runtime in place of the loader's) and talks to the double over the
// program's standard input and output: one JSON request a line, one JSON answer a line with the
// request's id. Each host gets an Xvfb of its own; the hosts of a test file share one fresh prefix.
import { spawn, execFile } from 'node:child_process';
import { createInterface } from 'node:readline';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
const windowsBuild = process.env.VELM_WINDOWS_BUILD
  ? path.resolve(repoRoot, process.env.VELM_WINDOWS_BUILD)
  : path.join(repoRoot, 'build/windows');
export const doubleHostBinary = path.join(windowsBuild, 'tests/windows/webview2-double/velm-inkwarden-double.exe');

// Why these tests cannot run here, or null when they can.
export async function missingForWine() {
  if (!existsSync(doubleHostBinary)) return `no ${doubleHostBinary}: the Windows cross build is missing`;
  try {
    await run('sh', ['-c', 'command -v wine && command -v wineserver']);
  } catch {
    return 'no wine here (make deps installs it)';
  }
  return null;
}

// A wine path for a Unix one: wine maps the Unix root to drive Z:.
export const winePath = (unixPath) => `Z:${unixPath.replaceAll('/', '\\')}`;

const bridgeOrigin = 'velm-ipc://localhost';
export const pageOrigin = 'http://velm.localhost';

// How the page's fetch of the bridge settles on an answer of the host: the bridge is another
// origin to the page, so an answer that names no Access-Control-Allow-Origin for it fails the
// fetch exactly as no answer at all does.
export function fetchSettles(answer) {
  if (answer.open) return 'pending';
  if (answer.status === null || answer.headers.get('access-control-allow-origin') !== pageOrigin) return 'failed';
  return 'answered';
}

// An Xvfb of the host's own, on a display it picks: wine makes no window without one.
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let text = '';
  for await (const chunk of xvfb.stdio[3]) {
    text += chunk;
    if (text.includes('\n')) break;
  }
  return { display: `:${text.trim()}`, stop: () => xvfb.kill('SIGKILL') };
}

// One fresh wine prefix for the hosts of a test file, made once (that takes a while) and removed
// when the file's process ends; the hosts run one after another in it.
let prefix;
function winePrefix() {
  prefix ??= (async () => {
    const folder = mkdtempSync(path.join(tmpdir(), 'velm-wine-'));
    process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
    const env = { ...process.env, WINEPREFIX: path.join(folder, 'prefix'), HOME: folder, ...wineQuiet };
    delete env.DISPLAY;
    await run('timeout', ['-k', '10', '300', 'wineboot', '-i'], { env });
    return env;
  })();
  return prefix;
}
const wineQuiet = { WINEDEBUG: '-all', WINEDLLOVERRIDES: 'mscoree,mshtml=;winemenubuilder.exe=d' };

// `temp`: a folder of the host's own for the files a test writes.
export async function startDoubleHost({ start = {} } = {}) {
  const temp = mkdtempSync(path.join(tmpdir(), 'velm-webview2-'));
  const xvfb = await startXvfb();
  const env = { ...await winePrefix(), DISPLAY: xvfb.display };
  delete env.WAYLAND_DISPLAY;

  const child = spawn('wine', [doubleHostBinary], { env, cwd: path.dirname(doubleHostBinary), stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const waiting = new Map();
  let lastId = 0;
  createInterface({ input: child.stdout }).on('line', (line) => {
    let answer;
    try {
      answer = JSON.parse(line);
    } catch {
      return;
    }
    const settle = waiting.get(answer.id);
    if (!settle) return;
    waiting.delete(answer.id);
    settle(answer);
  });
  child.stdin.write(`${JSON.stringify({ op: 'start', ...start })}\n`);

  const ask = (op, fields = {}) => new Promise((resolve, reject) => {
    const id = ++lastId;
    waiting.set(id, resolve);
    child.stdin.write(`${JSON.stringify({ id, op, ...fields })}\n`, (error) => { if (error) reject(error); });
  });

  const host = {
    temp,
    ask,
    exited,
    get stderr() { return stderr; },
    state: async () => (await ask('state')).state,
    // Until the host has set up its web view and asked for the start page.
    async running() {
      for (;;) {
        const state = await host.state();
        if (state.navigations.length > 0) return state;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    async invokeKey() {
      const [bridge] = (await host.state()).scripts;
      return /const invokeKey = "([^"]+)";/.exec(bridge)[1];
    },
    // A request as the web view raises it; the host's answer decoded, or { open: true } when it
    // still holds the request after `waitMs`.
    async request(url, { method = 'GET', headers = [], body = new Uint8Array(), waitMs } = {}) {
      const answer = await ask('request', {
        url, method, headers, body: Buffer.from(body).toString('base64'), ...(waitMs ? { waitMs } : {}),
      });
      if (answer.open) return { open: true };
      return {
        deferred: answer.deferred,
        bodyRead: answer.bodyRead,
        status: answer.status,
        reason: answer.reason,
        headers: new Map(answer.headers.map(([name, value]) => [name.toLowerCase(), value])),
        body: Buffer.from(answer.body, 'base64'),
      };
    },
    // A bridge request as the page's bridge script sends it over the custom scheme.
    async invokeOverScheme(command, payload, { key, headers = [], waitMs } = {}) {
      const raw = payload instanceof Uint8Array;
      const answer = await host.request(`${bridgeOrigin}/${encodeURIComponent(command)}`, {
        method: 'POST',
        headers: [
          ...headers,
          ['Content-Type', raw ? 'application/octet-stream' : 'application/json'],
          ['Velm-Invoke-Key', key ?? await host.invokeKey()],
        ],
        body: raw ? payload : Buffer.from(JSON.stringify(payload)),
        waitMs,
      });
      if (answer.open) return answer;
      if (fetchSettles(answer) === 'failed') return { failed: true, answer };
      const value = answer.body.length ? JSON.parse(answer.body.toString()) : null;
      return answer.headers.get('velm-answer') === 'ok' ? { ok: value, answer } : { error: value, answer };
    },
    // The same over the web view's message channel, from the document at `source`.
    async invokeOverChannel(command, payload, { key, headers = [], source = `${pageOrigin}/index.html`, waitMs, id } = {}) {
      const message = {
        id: id ?? ++lastId + 100000,
        command,
        key: key ?? await host.invokeKey(),
        headers,
        payload: payload instanceof Uint8Array ? Array.from(payload) : payload,
      };
      const answer = await ask('message', { source, text: JSON.stringify(message), ...(waitMs ? { waitMs } : {}) });
      if (!answer.posted) return { open: true };
      const { answer: marker, value } = answer.posted;
      return marker === 'ok' ? { ok: value, posted: answer.posted } : { error: value, posted: answer.posted };
    },
    async stop() {
      child.stdin.end();
      const ended = await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 10000))]);
      if (!ended) child.kill('SIGKILL');
      await run('wineserver', ['-k'], { env }).catch(() => {});
      xvfb.stop();
      rmSync(temp, { recursive: true, force: true });
    },
  };
  return host;
}
