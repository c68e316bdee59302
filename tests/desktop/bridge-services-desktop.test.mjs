// The save dialog and the file write in the real host under Xvfb: the GTK dialog answered by
// typing into it, the allow-list it feeds, and the replaced alert and confirm in WebKit.
import test from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startHost, onDisplay } from './support/host.mjs';
import { alertConfirmProbe, alertConfirmOutcome } from './bridge-services-alert-confirm.mjs';

const saveOptions = { title: 'Save stamped PDF', defaultPath: 'scan.pdf', filters: [{ name: 'PDF document', extensions: ['pdf'] }] };

// Starts a save request in the page; the promise settles once the dialog is answered.
function requestSave(host) {
  return host.evaluate(`return await window.__VELM_BRIDGE__.invoke('plugin:dialog|save', { options: ${JSON.stringify(saveOptions)} });`);
}

function writeFile(host, target, text) {
  return host.evaluate(`
    try {
      const bytes = new TextEncoder().encode(${JSON.stringify(text)});
      const value = await window.__VELM_BRIDGE__.invoke('plugin:fs|write_file', bytes,
        { headers: { path: encodeURIComponent(${JSON.stringify(target)}), options: 'undefined' } });
      return { ok: true, value };
    } catch (error) {
      return { ok: false, value: error };
    }`);
}

const xdotool = (host, ...args) => onDisplay(host.display, 'xdotool', args);

// The first window titled `title`, focused for typing (Xvfb runs no window manager to do it).
async function focusWindow(host, title) {
  const id = (await xdotool(host, 'search', '--sync', '--onlyvisible', '--name', `^${title}$`)).toString().trim().split('\n')[0];
  await xdotool(host, 'windowfocus', '--sync', id);
  return id;
}

// As focusWindow, but a save that answers first fails the test at once with what it answered,
// instead of waiting for a window that will never come.
async function focusBeforeAnswer(host, title, answer) {
  const answered = answer.then((value) => {
    throw new Error(`the save answered ${JSON.stringify(value)} before a window "${title}" appeared`);
  });
  return Promise.race([focusWindow(host, title), answered]);
}

// Types a name and confirms it. `beforeConfirming` runs once the name is typed: a file made only
// then cannot be offered by the name field's completion, so the name stays as typed.
async function typeInSaveDialog(host, typed, beforeConfirming = () => {}) {
  await focusWindow(host, 'Save stamped PDF');
  await xdotool(host, 'key', 'ctrl+a');
  await xdotool(host, 'type', '--delay', '15', typed);
  beforeConfirming();
  await xdotool(host, 'key', 'Return');
}

// The file dialog keeps GTK's list of recent files in the user's folders; a home of its own keeps
// the tests from touching the real one.
async function startedHost() {
  const env = { HOME: home, XDG_CACHE_HOME: `${home}/cache`, XDG_DATA_HOME: `${home}/data`, XDG_CONFIG_HOME: `${home}/config` };
  const host = await startHost({ env });
  await host.waitForEvent('load-finished', loadLimit);
  return host;
}

// Limits that only stop a hung run; a loaded machine may take long over each step.
const loadLimit = 180000;
const testLimit = 600000;

let folder;
let home;
test.before(() => {
  folder = mkdtempSync(path.join(tmpdir(), 'velm-desktop-save-'));
  home = mkdtempSync(path.join(tmpdir(), 'velm-desktop-home-'));
});
test.after(() => {
  for (const made of [folder, home]) if (made) rmSync(made, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
});

test('the save dialog admits exactly the path it returns, with the default extension', { timeout: testLimit }, async () => {
  const chosen = path.join(folder, 'report.pdf');
  const host = await startedHost();
  try {
    assert.deepEqual(await writeFile(host, chosen, 'early'), { ok: false, value: `forbidden path: ${chosen}` });
    assert.equal(existsSync(chosen), false);

    const answer = requestSave(host);
    await typeInSaveDialog(host, path.join(folder, 'report'));
    assert.equal(await answer, chosen);

    assert.deepEqual(await writeFile(host, chosen, '%PDF stamped'), { ok: true, value: null });
    assert.equal(readFileSync(chosen, 'utf8'), '%PDF stamped');
    const other = path.join(folder, 'other.pdf');
    assert.deepEqual(await writeFile(host, other, 'x'), { ok: false, value: `forbidden path: ${other}` });

    // Escape cancels: null, and nothing new becomes writable.
    const cancelled = requestSave(host);
    await focusWindow(host, 'Save stamped PDF');
    await xdotool(host, 'key', 'Escape');
    assert.equal(await cancelled, null);
    assert.deepEqual(await writeFile(host, other, 'x'), { ok: false, value: `forbidden path: ${other}` });
  } finally {
    await host.stop();
  }

  // A new run has forgotten the path.
  const restarted = await startedHost();
  try {
    assert.deepEqual(await writeFile(restarted, chosen, 'again'), { ok: false, value: `forbidden path: ${chosen}` });
    assert.equal(readFileSync(chosen, 'utf8'), '%PDF stamped');
  } finally {
    await restarted.stop();
  }
});

test('replacing an existing file is asked about under the name with its appended extension', { timeout: testLimit }, async () => {
  const host = await startedHost();
  try {
    // Declining the question goes back to the file dialog; cancelling that answers null.
    const kept = path.join(folder, 'kept.pdf');
    const declined = requestSave(host);
    await typeInSaveDialog(host, path.join(folder, 'kept'), () => writeFileSync(kept, 'the signed original'));
    await focusBeforeAnswer(host, 'Replace file', declined);
    await xdotool(host, 'key', 'Escape');
    await focusBeforeAnswer(host, 'Save stamped PDF', declined);
    await xdotool(host, 'key', 'Escape');
    assert.equal(await declined, null);
    assert.equal(readFileSync(kept, 'utf8'), 'the signed original');

    const signed = path.join(folder, 'signed.pdf');
    const replaced = requestSave(host);
    await typeInSaveDialog(host, path.join(folder, 'signed'), () => writeFileSync(signed, 'the signed original'));
    await focusBeforeAnswer(host, 'Replace file', replaced);
    await xdotool(host, 'key', 'alt+r');
    assert.equal(await replaced, signed);
    assert.deepEqual(await writeFile(host, signed, 'stamped'), { ok: true, value: null });
    assert.equal(readFileSync(signed, 'utf8'), 'stamped');
    assert.ok(readdirSync(folder).every((name) => !name.startsWith('.')), 'no temporary file is left');
  } finally {
    await host.stop();
  }
});

test('open save dialogs hold no worker: the assets and queries of the page are still answered', { timeout: testLimit }, async () => {
  const host = await startedHost();
  try {
    // More dialogs than the host has workers.
    const count = await host.evaluate('return Math.max(8, navigator.hardwareConcurrency)');
    await host.evaluate(`
      window.openSaves = [];
      for (let i = 0; i < ${count}; i += 1) {
        window.openSaves.push(window.__VELM_BRIDGE__.invoke('plugin:dialog|save', { options: ${JSON.stringify(saveOptions)} }));
      }
      return null;`);
    const deadline = Date.now() + loadLimit;
    for (;;) {
      const found = await xdotool(host, 'search', '--onlyvisible', '--name', '^Save stamped PDF$').catch(() => '');
      if (found.toString().trim().split('\n').filter(Boolean).length >= count) break;
      assert.ok(Date.now() < deadline, `${count} save dialogs did not open`);
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    const answered = await host.evaluate(`
      const late = (promise) => Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve('unanswered'), 15000))]);
      return [
        await late(fetch('velm://localhost/style.css?fresh=' + Date.now(), { cache: 'no-store' }).then((response) => response.status)),
        await late(window.__VELM_BRIDGE__.invoke('plugin:app|name', {})),
      ];`);
    assert.deepEqual(answered, [200, 'VELM Inkwarden']);
  } finally {
    await host.stop();
  }
});

test('alert returns at once and confirm rejects with the not-allowed text', { timeout: testLimit }, async () => {
  const host = await startedHost();
  try {
    assert.deepEqual(await host.evaluate(alertConfirmProbe), alertConfirmOutcome);
  } finally {
    await host.stop();
  }
});

test('the window queries describe the real window', { timeout: testLimit }, async () => {
  const host = await startedHost();
  try {
    const answers = await host.evaluate(`
      const ask = (operation) => window.__VELM_BRIDGE__.invoke('plugin:window|' + operation, {});
      const names = ['title', 'inner_size', 'outer_size', 'inner_position', 'is_visible', 'is_resizable',
        'is_decorated', 'is_closable', 'is_fullscreen', 'is_minimized', 'is_maximized'];
      const out = {};
      for (const name of names) out[name] = await ask(name);
      return out;`);
    const info = (await onDisplay(host.display, 'xwininfo', ['-id', await host.windowId()])).toString();
    const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
    assert.deepEqual(answers, {
      title: 'VELM Inkwarden',
      inner_size: { width: number('Width'), height: number('Height') },
      outer_size: { width: number('Width'), height: number('Height') },
      inner_position: { x: number('Absolute upper-left X'), y: number('Absolute upper-left Y') },
      is_visible: true,
      is_resizable: true,
      is_decorated: true,
      is_closable: true,
      is_fullscreen: false,
      is_minimized: false,
      is_maximized: false,
    });
  } finally {
    await host.stop();
  }
});
