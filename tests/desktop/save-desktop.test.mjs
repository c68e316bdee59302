// The save in the real host under Xvfb, driven as a user would: the page's file picker, the
// stamp's fields and a drag with the pointer, "Save PDF", and the native save dialog answered by
// typing into it. Set VELM_SCREENSHOT_DIR to keep a screenshot of every step.
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import '../support/polyfills.mjs';
import { makePdf } from '../support/pdf-fixtures.mjs';
import { extractStampRecords } from '../../frontend/src/records.js';
import { startHost, onDisplay, waitUntil as waitUntilWithin } from './support/host.mjs';
import { keysSeen, typeNameAndConfirm } from './support/user.mjs';

const SAVED = 'Save requested. Reopen this PDF here to edit its stamps later.';
const CANCELED = 'Save canceled. You can adjust the stamp and try again.';

// Limits that only stop a hung run; a loaded machine may take long over each step.
const loadLimit = 180000;
const testLimit = 600000;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const xdotool = (host, ...args) => onDisplay(host.display, 'xdotool', args.map(String));

async function windowsNamed(host, title) {
  const out = await xdotool(host, 'search', '--onlyvisible', '--name', `^${title}$`).catch(() => Buffer.from(''));
  return out.toString().trim().split('\n').filter(Boolean);
}

// The first window titled `title`, focused for typing (Xvfb runs no window manager to do it).
async function focusWindow(host, title) {
  const id = (await xdotool(host, 'search', '--sync', '--onlyvisible', '--name', `^${title}$`)).toString().trim().split('\n')[0];
  await xdotool(host, 'windowfocus', '--sync', id);
  return id;
}

// Whether the page comes to show `expected` within a few seconds: typed keys reach it later
// than xdotool returns.
async function becomes(read, expected, limit = 5000) {
  const deadline = Date.now() + limit;
  for (;;) {
    if ((await read()) === expected) return true;
    if (Date.now() > deadline) return false;
    await pause(100);
  }
}

const waitUntil = (what, check, limit = loadLimit) => waitUntilWithin(what, check, limit);

const pageValue = (host, js) => host.evaluate(`return ${js};`);
const statusOf = (host) => pageValue(host, "document.getElementById('status').textContent");

// An element's box in the window; the web view fills the window, so page and window agree.
const boxOf = (host, selector) => host.evaluate(`
  const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
  return { x: box.x, y: box.y, width: box.width, height: box.height };`);

async function pointAt(host, x, y) {
  await xdotool(host, 'mousemove', '--window', await host.windowId(), Math.round(x), Math.round(y));
}

async function clickOn(host, selector, dx) {
  const box = await boxOf(host, selector);
  await pointAt(host, box.x + (dx ?? box.width / 2), box.y + box.height / 2);
  await xdotool(host, 'click', 1);
}

let shots = 0;
async function screenshot(host, step) {
  const folder = process.env.VELM_SCREENSHOT_DIR;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  // The screen follows the page a moment later.
  await pause(500);
  shots += 1;
  await host.screenshot(path.join(folder, `save-${String(shots).padStart(2, '0')}-${step}.png`));
}

// Picks a file in the page's file picker by typing its path into the chooser's location. The
// location's completion can swallow typed letters on a loaded machine, so a path that was not
// taken is typed again.
async function chooseInFilePicker(host, opener, file) {
  const closesSoon = () => becomes(async () => (await windowsNamed(host, 'Select File')).length, 0, 1000);
  await clickOn(host, opener);
  await focusWindow(host, 'Select File');
  for (let tries = 0; tries < 4 && (await windowsNamed(host, 'Select File')).length > 0; tries += 1) {
    await focusWindow(host, 'Select File').catch(() => {});
    await xdotool(host, 'key', 'ctrl+l');
    await xdotool(host, 'key', 'ctrl+a');
    await xdotool(host, 'type', '--delay', 30, file);
    if (tries === 0) await screenshot(host, 'file-picker');
    await xdotool(host, 'key', 'Return');
    // The first Return may only accept the completion.
    if (!(await closesSoon())) {
      await xdotool(host, 'key', 'Return');
      await closesSoon();
    }
  }
  return waitUntil('the open to end', async () => {
    const status = await statusOf(host);
    return /^(Loaded |Could not open PDF: )/.test(status) && (await pageValue(host, 'document.body.dataset.state')) !== 'busy' && status;
  });
}

// Typed keys arrive well after xdotool returns on a loaded machine, so a step waits until all it
// sent have arrived (keysSeen) before it reads a field back: a retry typed while keys of the try
// before are still on their way mixes the two.

// Sends `steps` (['key', name] or ['type', text]) and tells whether every key reached the page.
async function typeInPage(host, steps, delay) {
  const before = await keysSeen(host);
  let sent = 0;
  for (const [how, what] of steps) {
    if (how === 'key') await xdotool(host, 'key', what);
    else await xdotool(host, 'type', '--delay', delay, what);
    sent += how === 'key' ? 1 : [...what].length;
  }
  return becomes(async () => (await keysSeen(host)) >= before + sent, true, 20000);
}

// Clicks the stamp, once it has the focus moves it by one arrow key that the page has seen, and
// waits for it to stand at `x`.
async function nudgeStamp(host, key, x) {
  await clickOn(host, '#stamp');
  await waitUntil('the stamp to take the focus', () => pageValue(host, "document.activeElement?.id === 'stamp'"), 30000);
  assert.ok(await typeInPage(host, [['key', key]]), `the page saw the ${key} key`);
  let now;
  await waitUntil('the stamp to move', async () => (now = await stampGeometry(host))[0] === x, 30000)
    .catch((error) => { throw new Error(`${error.message}: it stands at ${JSON.stringify(now)}, not at x ${x}`); });
}

// A date field takes its parts one at a time, and a click on it opens a calendar that keeps the
// keys; so it is reached from the name field with the keyboard: the name field sits between the
// two dates, and Shift+Tab enters the date before it at its last part.
async function typeDate(host, id, [year, month, day]) {
  const enter = id === 'until' ? Array(3).fill(['key', 'shift+Tab']) : [['key', 'Tab']];
  for (let tries = 0; tries < 3; tries += 1) {
    await clickOn(host, '#approver');
    const arrived = await typeInPage(host, [...enter, ['type', month], ['key', 'Tab'], ['type', day], ['key', 'Tab'], ['type', year]], 40);
    if (arrived && (await pageValue(host, `document.getElementById('${id}').value`)) === `${year}-${month}-${day}`) return;
  }
  throw new Error(`could not type the date into #${id}`);
}

async function typeText(host, id, text) {
  for (let tries = 0; tries < 3; tries += 1) {
    await clickOn(host, `#${id}`);
    const arrived = await typeInPage(host, [['key', 'ctrl+a'], ['type', text]], 30);
    if (arrived && (await pageValue(host, `document.getElementById('${id}').value`)) === text) return;
  }
  throw new Error(`could not type into #${id}`);
}

// The selected stamp's geometry as the page placed it.
const stampGeometry = (host) => host.evaluate(`
  const stamp = document.getElementById('stamp');
  return [stamp.style.left, stamp.style.top, stamp.style.width].map(parseFloat);`);

// How many pixels of the stamp's blue ink the window shows inside an element's frame (by default
// the selected stamp's).
async function inkShown(host, selector = '#stamp') {
  const box = await boxOf(host, selector);
  const size = `${Math.floor(box.width)}x${Math.floor(box.height)}+${Math.ceil(box.x)}+${Math.ceil(box.y)}`;
  const rgb = await onDisplay(host.display, 'import', ['-window', await host.windowId(), '-crop', size, '-depth', '8', 'rgb:-']);
  let ink = 0;
  for (let at = 0; at + 2 < rgb.length; at += 3) {
    if (rgb[at + 2] > 110 && rgb[at] < 80 && rgb[at + 2] - rgb[at + 1] > 40) ink += 1;
  }
  return ink;
}

// Presses "Save PDF" and waits for the native dialog.
async function pressSave(host) {
  await host.evaluate("document.getElementById('status').textContent = ''; return null;");
  await clickOn(host, '#save');
  await focusWindow(host, 'Save stamped PDF');
}

async function saveOutcome(host) {
  return waitUntil('the save to end', async () => {
    const status = await statusOf(host);
    const busy = (await pageValue(host, 'document.body.dataset.state')) === 'busy';
    return status !== '' && status !== 'Creating stamped PDF…' && !busy && status;
  });
}

// Types a bare name into the dialog's name field and confirms it.
async function saveAsTyped(host, name, options) {
  await pressSave(host);
  await screenshot(host, 'save-dialog');
  await typeNameAndConfirm(host, name, options);
}

const bridgeFetches = (host) => host.events.filter((event) => event.event === 'bridge-fetch').length;

let home;
test.before(() => {
  home = mkdtempSync(path.join(tmpdir(), 'velm-desktop-saving-'));
});
test.after(() => {
  if (home) rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
});

// A home of its own, so the dialog's folders and GTK's recent files are the test's.
async function hostWithHome(folder, { documents } = {}) {
  mkdirSync(path.join(folder, 'config'), { recursive: true });
  if (documents) {
    mkdirSync(path.join(folder, documents));
    writeFileSync(path.join(folder, 'config', 'user-dirs.dirs'), `XDG_DOCUMENTS_DIR="$HOME/${documents}"\n`);
  }
  const env = { HOME: folder, XDG_CACHE_HOME: `${folder}/cache`, XDG_DATA_HOME: `${folder}/data`, XDG_CONFIG_HOME: `${folder}/config` };
  const host = await startHost({ env });
  await host.waitForEvent('load-finished', loadLimit);
  await waitUntil('the start-up dialog', () => pageValue(host, "document.getElementById('openDialog').open"));
  return host;
}

test('a stamp placed in the window is saved under a typed name and opens again editable', { timeout: testLimit }, async () => {
  const user = path.join(home, 'dana');
  mkdirSync(user);
  const host = await hostWithHome(user, { documents: 'Papers' });
  try {
    const papers = path.join(user, 'Papers');
    const fixture = path.join(user, 'Signed contract.pdf');
    writeFileSync(fixture, await makePdf({ pages: 2, text: 'Contract' }));
    await screenshot(host, 'start');

    assert.equal(await chooseInFilePicker(host, '#startupOpen', fixture), 'Loaded Signed contract.pdf. Drag stamp to position.');
    await typeDate(host, 'until', ['2027', '03', '31']);
    await typeDate(host, 'authorized', ['2026', '11', '30']);
    await typeText(host, 'approver', 'Dana Reviewer');
    assert.deepEqual(await pageValue(host, "['until', 'approver', 'authorized'].map((id) => document.getElementById(id).value)"),
      ['2027-03-31', 'Dana Reviewer', '2026-11-30']);

    // Dragged by the pointer from where it was placed.
    const placedAt = await stampGeometry(host);
    const stampBox = await boxOf(host, '#stamp');
    const from = [stampBox.x + stampBox.width / 2, stampBox.y + stampBox.height / 2];
    await pointAt(host, ...from);
    await xdotool(host, 'mousedown', 1);
    for (let step = 1; step <= 8; step += 1) await pointAt(host, from[0] + 15 * step, from[1] + 10 * step);
    await xdotool(host, 'mouseup', 1);
    // Settled once two reads apart agree: no pointer event still on its way moves it further.
    const geometry = await waitUntil('the stamp to follow the pointer', async () => {
      const now = await stampGeometry(host);
      await pause(300);
      const moved = now[0] > placedAt[0] + 60 && now[1] > placedAt[1] + 40;
      return moved && JSON.stringify(await stampGeometry(host)) === JSON.stringify(now) && now;
    }, 10000);
    await screenshot(host, 'placed');
    const inkBefore = await inkShown(host);
    assert.ok(inkBefore > 1000, `the stamp shows its ink (${inkBefore} pixels)`);

    // A bare name is saved in the documents folder, with the filter's extension.
    await saveAsTyped(host, 'approved');
    assert.equal(await saveOutcome(host), SAVED);
    await pause(500);
    await screenshot(host, 'saved');
    assert.deepEqual(readdirSync(papers), ['approved.pdf']);
    const values = { until: '2027-03-31', approver: 'Dana Reviewer', authorized: '2026-11-30' };
    const [x, y, w] = geometry;
    const written = readFileSync(path.join(papers, 'approved.pdf'));
    assert.deepEqual((await extractStampRecords(new Uint8Array(written))).records, [{ version: 1, page: 1, x, y, w, values }]);
    // The busy state hid the stamp; it is drawn again, not left an empty frame.
    const inkAfter = await inkShown(host);
    assert.ok(inkAfter > inkBefore * 0.9, `the stamp after the save shows ${inkAfter} ink pixels, before ${inkBefore}`);

    // Opened again through the header's picker, the stamp is a record to edit.
    assert.equal(await chooseInFilePicker(host, 'label.open-file', path.join(papers, 'approved.pdf')),
      'Loaded approved.pdf. Select a stamp to edit or add another.');
    await screenshot(host, 'reopened');
    assert.deepEqual(await pageValue(host, "['until', 'approver', 'authorized'].map((id) => document.getElementById(id).value)"),
      Object.values(values));
    assert.deepEqual(await stampGeometry(host), geometry);
    await nudgeStamp(host, 'Right', x + 1);

    // The same name again: asked first, then replaced.
    await saveAsTyped(host, 'approved', { matchesAFile: true });
    await focusWindow(host, 'Replace file');
    await screenshot(host, 'replace-question');
    await xdotool(host, 'key', 'alt+r');
    assert.equal(await saveOutcome(host), SAVED);
    const replaced = readFileSync(path.join(papers, 'approved.pdf'));
    assert.deepEqual((await extractStampRecords(new Uint8Array(replaced))).records, [{ version: 1, page: 1, x: x + 1, y, w, values }]);

    // Cancelling writes nothing and keeps the change unsaved.
    await nudgeStamp(host, 'Left', x);
    await pressSave(host);
    await xdotool(host, 'key', 'Escape');
    assert.equal(await saveOutcome(host), CANCELED);
    await screenshot(host, 'cancelled');
    assert.deepEqual(readdirSync(papers), ['approved.pdf']);
    assert.ok(readFileSync(path.join(papers, 'approved.pdf')).equals(replaced));
    assert.ok((await inkShown(host)) > inkBefore * 0.9, 'the stamp is drawn after a cancelled save');

    // A request whose fetch failed went over the web view's message channel; the save after it
    // goes over the scheme again, and so does a write of 20 MB after another such failure, which
    // the channel would carry as a list of numbers.
    const overChannel = () => host.evaluate(`return await window.__VELM_BRIDGE__.invoke('plugin:app|name', {}, { headers: { 'x-note': '\u20ac' } });`);
    assert.equal(await overChannel(), 'VELM Inkwarden');
    const fetches = bridgeFetches(host);
    await saveAsTyped(host, 'after the channel');
    assert.equal(await saveOutcome(host), SAVED);
    assert.equal(bridgeFetches(host), fetches + 2, 'the dialog and the write went over the scheme');
    const afterChannel = path.join(papers, 'after the channel.pdf');
    assert.deepEqual((await extractStampRecords(new Uint8Array(readFileSync(afterChannel)))).records, [{ version: 1, page: 1, x, y, w, values }]);
    assert.equal(await overChannel(), 'VELM Inkwarden');
    assert.equal(await host.evaluate(`
      const bytes = new Uint8Array(20e6);
      for (let i = 0; i < bytes.length; i += 4096) bytes[i] = (i >> 12) & 255;
      return await window.__VELM_BRIDGE__.invoke('plugin:fs|write_file', bytes,
        { headers: { path: encodeURIComponent(${JSON.stringify(afterChannel)}), options: 'undefined' } });`), null);
    assert.equal(bridgeFetches(host), fetches + 3, 'the 20 MB write went over the scheme');
    const large = readFileSync(afterChannel);
    assert.equal(large.length, 20e6);
    assert.equal(large[4096 * 7], 7);

    // A second stamp, moved off the first: the first, now placed, shows its ink from the layer
    // under its transparent button.
    await clickOn(host, '#add');
    await waitUntil('the copy to be selected', async () => (await pageValue(host, "document.querySelectorAll('.placed-stamp').length")) === 1);
    await xdotool(host, 'key', '--repeat', '25', 'shift+Down');
    // Ten pixels a key: clear of the first, which is less than 200 pixels high.
    await waitUntil('the copy to move down', async () => (await stampGeometry(host))[1] >= y + 24 + 200);
    await screenshot(host, 'two-stamps');
    const placedInk = await inkShown(host, '.placed-stamp');
    assert.ok(placedInk > inkBefore * 0.5, `the placed stamp shows ${placedInk} ink pixels, the selected one showed ${inkBefore}`);
  } finally {
    await host.stop();
  }
});

test('without a documents folder the save dialog opens in the home folder', { timeout: testLimit }, async () => {
  const user = path.join(home, 'lee');
  mkdirSync(user);
  const host = await hostWithHome(user);
  try {
    const options = { title: 'Save stamped PDF', defaultPath: 'scan.pdf', filters: [{ name: 'PDF document', extensions: ['pdf'] }] };
    const answer = host.evaluate(`return await window.__VELM_BRIDGE__.invoke('plugin:dialog|save', { options: ${JSON.stringify(options)} });`);
    await focusWindow(host, 'Save stamped PDF');
    await xdotool(host, 'key', 'ctrl+a');
    await xdotool(host, 'type', '--delay', 15, 'bare');
    await xdotool(host, 'key', 'Return');
    assert.equal(await answer, path.join(user, 'bare.pdf'));
  } finally {
    await host.stop();
  }
});
