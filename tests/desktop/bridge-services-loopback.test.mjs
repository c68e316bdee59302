// The save dialog, the file write and the replaced alert/confirm through the bridge, in headless
// Chromium against the loopback server (the host's own dispatch, permission check and services).
import test from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumLaunchOptions } from '../support/chromium.mjs';
import { alertConfirmProbe, alertConfirmOutcome } from './bridge-services-alert-confirm.mjs';
import { keyTrapProbe, looksLikeKey } from './bridge-key-traps.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const buildDir = process.env.VELM_HOST_BUILD
  ? path.resolve(repoRoot, process.env.VELM_HOST_BUILD)
  : path.join(repoRoot, 'build', 'host');
const serverBinary = path.join(buildDir, 'velm-loopback-server');

async function startServer() {
  const child = spawn(serverBinary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.setEncoding('utf8');
  for await (const chunk of child.stdout) {
    output += chunk;
    if (output.includes('\n')) break;
  }
  const match = /^listening on (http:\/\/127\.0\.0\.1:\d+)\/\n/.exec(output);
  assert.ok(match, `unexpected server output: ${output}`);
  const base = match[1];
  return {
    base,
    async chooseInDialog(chosen) {
      const response = await fetch(`${base}/__velm/save-dialog`, {
        method: 'POST',
        body: JSON.stringify({ path: chosen }),
      });
      assert.equal(response.status, 200);
    },
    async dialogState() {
      return (await fetch(`${base}/__velm/save-dialog`)).json();
    },
    async stop() {
      child.kill('SIGTERM');
      await once(child, 'exit');
    },
  };
}

// A page of the server's own origin with the bridge and the services' scripts injected, as the
// host injects them at document start.
async function openPage(browser, server) {
  const initScript = await (await fetch(`${server.base}/__velm/init.js`)).text();
  const context = await browser.newContext();
  await context.addInitScript({ content: initScript });
  const page = await context.newPage();
  await page.goto(`${server.base}/index.html`);
  return page;
}

// Runs one bridge call in the page; resolves with { ok, value }.
function invoke(page, command, payload, headers) {
  return page.evaluate(async ([command, payload, headers, bytes]) => {
    try {
      const body = bytes ? new Uint8Array(payload) : payload;
      return { ok: true, value: await window.__VELM_BRIDGE__.invoke(command, body, { headers }) };
    } catch (error) {
      return { ok: false, value: error instanceof Error ? `${error.name}: ${error.message}` : error };
    }
  }, [command, payload, headers, command === 'plugin:fs|write_file']);
}

const saveOptions = (defaultPath) => ({
  options: { title: 'Save stamped PDF', defaultPath, filters: [{ name: 'PDF document', extensions: ['pdf'] }] },
});

function writeFile(page, target, bytes) {
  return invoke(page, 'plugin:fs|write_file', [...bytes], { path: encodeURIComponent(target), options: 'undefined' });
}

let browser;
let folder;
test.before(async () => {
  assert.ok(existsSync(serverBinary), `${serverBinary} is missing: run make build first`);
  browser = await chromium.launch(await chromiumLaunchOptions());
  folder = mkdtempSync(path.join(tmpdir(), 'velm-bridge-'));
});
test.after(async () => {
  await browser?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test('only a path that the save dialog returned in this run can be written', async () => {
  const target = path.join(folder, 'Prüfung 1 stamped.pdf');
  const stamped = Buffer.from('%PDF-1.7 stamped');

  const server = await startServer();
  try {
    const page = await openPage(browser, server);
    assert.deepEqual(await writeFile(page, target, stamped), { ok: false, value: `forbidden path: ${target}` });
    assert.equal(existsSync(target), false);

    await server.chooseInDialog(target);
    assert.deepEqual(await invoke(page, 'plugin:dialog|save', saveOptions('scan.pdf')), { ok: true, value: target });
    const state = await server.dialogState();
    assert.deepEqual(state.lastOptions, saveOptions('scan.pdf').options);

    assert.deepEqual(await writeFile(page, target, stamped), { ok: true, value: null });
    assert.deepEqual(readFileSync(target), stamped);
    const other = path.join(folder, 'other.pdf');
    assert.deepEqual(await writeFile(page, other, stamped), { ok: false, value: `forbidden path: ${other}` });
    assert.equal(existsSync(other), false);

    // Cancelling answers null and allows nothing new.
    await server.chooseInDialog(null);
    assert.deepEqual(await invoke(page, 'plugin:dialog|save', saveOptions('scan.pdf')), { ok: true, value: null });
    assert.deepEqual(await writeFile(page, other, stamped), { ok: false, value: `forbidden path: ${other}` });
  } finally {
    await server.stop();
  }

  // A new run starts with an empty allow-list: the same path is refused until a dialog returns it.
  const restarted = await startServer();
  try {
    const page = await openPage(browser, restarted);
    assert.deepEqual(await writeFile(page, target, Buffer.from('again')), { ok: false, value: `forbidden path: ${target}` });
    assert.deepEqual(readFileSync(target), stamped);
  } finally {
    await restarted.stop();
  }
  assert.deepEqual(readdirSync(folder).sort(), ['Prüfung 1 stamped.pdf']);
});

test('a typed name without an extension gets the first filter\'s extension', async () => {
  const server = await startServer();
  try {
    const page = await openPage(browser, server);
    await server.chooseInDialog(path.join(folder, 'report'));
    const chosen = path.join(folder, 'report.pdf');
    assert.deepEqual(await invoke(page, 'plugin:dialog|save', saveOptions('scan.pdf')), { ok: true, value: chosen });
    assert.deepEqual(await writeFile(page, chosen, Buffer.alloc(0)), { ok: true, value: null });
    assert.equal(readFileSync(chosen).length, 0);
  } finally {
    await server.stop();
  }
});

test('the grant refuses what the page must not reach, with the texts the page is given', async () => {
  const server = await startServer();
  try {
    const page = await openPage(browser, server);
    const refusals = [
      ['plugin:dialog|message', { message: 'hi' }, 'Command plugin:dialog|message not allowed by ACL'],
      ['plugin:dialog|open', {}, 'Command plugin:dialog|open not allowed by ACL'],
      ['plugin:fs|read_file', {}, 'Command plugin:fs|read_file not allowed by ACL'],
      ['plugin:window|set_title', { title: 'x' }, 'Command plugin:window|set_title not allowed by ACL'],
      ['plugin:tray|new', {}, 'plugin tray not found'],
      ['stamp', {}, 'Command stamp not found'],
    ];
    for (const [command, payload, text] of refusals) {
      assert.deepEqual(await invoke(page, command, payload), { ok: false, value: text }, command);
    }
    assert.deepEqual(await invoke(page, 'plugin:app|name', {}), { ok: true, value: 'VELM Inkwarden' });
    assert.deepEqual(await invoke(page, 'plugin:path|basename', { path: '/a/scan.pdf' }), { ok: true, value: 'scan.pdf' });

    // Another origin, even with the right key, is refused every operation.
    const initScript = await (await fetch(`${server.base}/__velm/init.js`)).text();
    const key = /const invokeKey = ("[^"]*")/.exec(initScript);
    assert.ok(key, 'the init script names its key');
    const foreign = await fetch(`${server.base}/__velm/ipc/${encodeURIComponent('plugin:dialog|save')}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'Velm-Invoke-Key': JSON.parse(key[1]), Origin: 'http://example.com' },
      body: JSON.stringify(saveOptions('scan.pdf')),
    });
    assert.equal(foreign.headers.get('velm-answer'), 'error');
    assert.equal(await foreign.json(), 'Command plugin:dialog|save not allowed by ACL');
    assert.equal((await server.dialogState()).shown, 0);
  } finally {
    await server.stop();
  }
});

test('alert shows nothing and confirm rejects with the not-allowed text', async () => {
  const server = await startServer();
  try {
    const page = await openPage(browser, server);
    const dialogs = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      dialog.dismiss();
    });
    assert.deepEqual(await page.evaluate(`(async () => { ${alertConfirmProbe} })()`), alertConfirmOutcome);
    assert.deepEqual(dialogs, []);
  } finally {
    await server.stop();
  }
});

test('setters and getters on Object.prototype never see the per-run key', async () => {
  const server = await startServer();
  try {
    const page = await openPage(browser, server);
    const initScript = await (await fetch(`${server.base}/__velm/init.js`)).text();
    const key = JSON.parse(/const invokeKey = ("[^"]*")/.exec(initScript)[1]);
    const { answers, seen } = await page.evaluate(`(async () => { ${keyTrapProbe(false)} })()`);
    assert.deepEqual(answers, ['VELM Inkwarden']);
    assert.ok(seen.includes('trap check'), 'the traps are set');
    assert.deepEqual(seen.filter((text) => text.includes(key) || looksLikeKey(text)), []);
  } finally {
    await server.stop();
  }
});
