// One table of what a page meets from its host: files of the local origin and bridge calls. The
// desktop suite asks it of the real host in its window and the browser suite of the loopback test
// server, so the two programs must answer it alike. Paths and commands are given as the page
// sends them; both programs decode what they receive exactly once.
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const distDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'desktop-dist');

// [path as fetched, the file that answers it]; index.html answers every path that names no file.
const assetRequests = [
  ['/style.css', 'style.css'],
  ['/assets/stamp.png', 'assets/stamp.png'],
  ['/assets/%73tamp.png', 'assets/stamp.png'],
  // An encoded "?" belongs to the name, so this names no file.
  ['/style.css%3Fv=2', 'index.html'],
  // Decoded once this is "%73tamp.png", which no file is called.
  ['/assets/%2573tamp.png', 'index.html'],
  ['/assets/missing.png', 'index.html'],
];

const typeOf = { 'style.css': 'text/css', 'assets/stamp.png': 'image/png', 'index.html': 'text/html' };

// [command, payload, how the call settles]
const bridgeCalls = [
  ['plugin:app|name', {}, { ok: 'VELM Inkwarden' }],
  ['plugin:path|basename', { path: '/a/scan.pdf' }, { ok: 'scan.pdf' }],
  ['stamp', {}, { error: 'Command stamp not found' }],
  // The page's bridge encodes the name for the request's path; the host decodes it back once.
  ['plugin%3Aapp%7Cname', {}, { error: 'Command plugin%3Aapp%7Cname not found' }],
  ['plugin:app|bundle_type', {}, { error: 'Command bundle_type not found' }],
  ['plugin:tray|new', {}, { error: 'plugin tray not found' }],
  ['plugin:window|set_title', { title: 'x' }, { error: 'Command plugin:window|set_title not allowed by ACL' }],
];

// A function body for the page: asks every case and resolves with what came back.
const askEveryCase = `
  const assets = [];
  for (const [sent] of ${JSON.stringify(assetRequests)}) {
    const response = await fetch(sent);
    const body = new Uint8Array(await response.arrayBuffer());
    const start = new TextDecoder().decode(body.subarray(0, 15));
    assets.push({ sent, status: response.status, type: response.headers.get('Content-Type'),
      length: start === '<!DOCTYPE html>' ? 'a page' : body.length });
  }
  const calls = [];
  for (const [command, payload] of ${JSON.stringify(bridgeCalls.map(([command, payload]) => [command, payload]))}) {
    try {
      calls.push({ command, settled: { ok: await window.__VELM_BRIDGE__.invoke(command, payload) } });
    } catch (error) {
      calls.push({ command, settled: { error } });
    }
  }
  return { assets, calls };`;

const expected = () => ({
  assets: assetRequests.map(([sent, file]) => ({
    sent,
    status: 200,
    type: typeOf[file],
    length: file === 'index.html' ? 'a page' : statSync(path.join(distDir, file)).size,
  })),
  calls: bridgeCalls.map(([command, , settled]) => ({ command, settled })),
});

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const noted = 'bridge request for plugin:app|name ignored: its invoke key does not match';

// Asks the table through `evaluate` (runs a function body in the page, resolves with its result)
// and checks every answer; then sends a request with a wrong key to `bridgeBase` and checks that
// it is noted (`notes` gives the host's standard error so far) and fails at once, as a fetch
// that got no answer.
export async function checkHostAnswers({ evaluate, bridgeBase, notes }) {
  assert.deepEqual(await evaluate(askEveryCase), expected());

  assert.ok(!notes().includes(noted));
  await evaluate(`
    window.wrongKeyOutcome = 'pending';
    fetch(${JSON.stringify(bridgeBase)} + '/' + encodeURIComponent('plugin:app|name'), {
      method: 'POST', body: '{}',
      headers: { 'Content-Type': 'application/json', 'Velm-Invoke-Key': 'wRoNgKeY0123456789ab' },
    }).then(() => { window.wrongKeyOutcome = 'answered'; }, () => { window.wrongKeyOutcome = 'failed'; });
    return null;`);
  while (!notes().includes(noted)) await pause(50);
  // The host has decided on it; a request after it is answered as before.
  assert.deepEqual(await evaluate(`return await window.__VELM_BRIDGE__.invoke('plugin:app|version', {});`), '0.3.1');
  for (let waited = 0; (await evaluate('return window.wrongKeyOutcome;')) === 'pending' && waited < 5000; waited += 50) await pause(50);
  assert.equal(await evaluate('return window.wrongKeyOutcome;'), 'failed');
}

// The same table asked of a host with no page in front of it (the Windows host against the double
// of its runtime), through what the page's bridge would send: `fetchAsset(path)` resolves with
// { status, type, body }, `invoke(command, payload)` with { ok } or { error }, and
// `invokeWithWrongKey()` sends plugin:app|name with a wrong key and resolves with how the page's
// fetch would settle on what the host did: 'pending' while the host keeps it open, 'answered', or
// 'failed', as the other hosts make it fail.
export async function checkHostAnswersOver({ fetchAsset, invoke, invokeWithWrongKey, notes }) {
  const assets = [];
  for (const [sent] of assetRequests) {
    const { status, type, body } = await fetchAsset(sent);
    const start = Buffer.from(body.subarray(0, 15)).toString();
    assets.push({ sent, status, type, length: start === '<!DOCTYPE html>' ? 'a page' : body.length });
  }
  const calls = [];
  for (const [command, payload] of bridgeCalls) calls.push({ command, settled: await invoke(command, payload) });
  assert.deepEqual({ assets, calls }, expected());

  assert.ok(!notes().includes(noted));
  const wrongKey = invokeWithWrongKey();
  while (!notes().includes(noted)) await pause(50);
  assert.deepEqual(await invoke('plugin:app|version', {}), { ok: '0.3.1' });
  assert.equal(await wrongKey, 'failed');
}
