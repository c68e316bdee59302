// The editor driven by the keyboard alone in the real window, under a window manager as on a
// user's desktop: from the start-up dialog through opening, filling and moving a stamp, adding
// another, paging and saving through the native dialogs. At every step the focused element is in
// the page, visible with its ring, and the next key acts on it. The screenshots of each step are
// kept under build/desktop-screenshots/ (keyboard-road-*.png).
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import '../support/polyfills.mjs';
import { makePdf } from '../support/pdf-fixtures.mjs';
import { extractStampRecords } from '../../frontend/src/records.js';
import { startHost, startXvfb } from './support/host.mjs';
import {
  xdotool, waitUntil, typeNameAndConfirm, startWindowManager, windowsNamed, focusedWindow, pageValue, pressKeys, screenshots,
} from './support/user.mjs';

const testLimit = 600000;
const loadLimit = 180000;
const SAVED = 'Save requested. Reopen this PDF here to edit its stamps later.';

// The focused element: its id (or, lacking one, its text), whether the window's page has the keyboard, whether its focus
// ring shows (the header's invisible file input shows it on its label), and whether it lies
// inside the window and, in the preview, inside the preview's visible part.
const focusState = (host) => host.evaluate(`
  const active = document.activeElement;
  if (!active || active === document.body) return { id: null, hasFocus: document.hasFocus() };
  const shown = active.id === 'pdf' ? active.closest('label') : active;
  const style = getComputedStyle(shown);
  const box = shown.getBoundingClientRect();
  let inView = box.width > 0 && box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth;
  const area = shown.closest('#viewport')?.getBoundingClientRect();
  if (area) inView = inView && box.top >= area.top && box.bottom <= area.bottom && box.left >= area.left && box.right <= area.right;
  return { id: active.id || active.textContent.trim(), hasFocus: document.hasFocus(),
    ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2, inView };`);

// Waits until the focus is on `id` (a control's id, or the text of one without), then checks that it shows there and that the window has the
// keyboard; takes the step's screenshot.
async function focusShownOn(host, shots, id, step) {
  const state = await waitUntil(`the focus on #${id}`, async () => {
    const now = await focusState(host);
    return now.id === id && now;
  }, 30000).catch(async (error) => {
    throw new Error(`${error.message}; it is on ${JSON.stringify(await focusState(host))}`);
  });
  assert.deepEqual(state, { id, hasFocus: true, ring: true, inView: true }, step);
  assert.equal(await focusedWindow(host), await host.windowId(), `${step}: the editor's window has the keyboard`);
  await shots.take(host, step);
}

// Presses Tab (or Shift+Tab) until the focus is on `id`; at most `limit` presses.
async function tabTo(host, id, { back = false, limit = 30 } = {}) {
  for (let presses = 0; presses < limit; presses += 1) {
    if ((await focusState(host)).id === id) return;
    await pressKeys(host, back ? 'shift+Tab' : 'Tab');
  }
  assert.equal((await focusState(host)).id, id, `Tab reaches #${id}`);
}

// Types a path into the file chooser, which has the keyboard, until it closes. GTK's completion
// can swallow typed letters on a loaded machine, so a path not taken is typed again.
async function typeIntoChooser(host, file) {
  const title = 'Select File';
  await waitUntil('the file chooser to have the keyboard', async () => (await windowsNamed(host, title)).includes(await focusedWindow(host)));
  const closed = () => waitUntil('the chooser to close', async () => (await windowsNamed(host, title)).length === 0, 1500).then(() => true, () => false);
  for (let tries = 0; tries < 4 && (await windowsNamed(host, title)).length > 0; tries += 1) {
    await xdotool(host, 'key', 'ctrl+l');
    await xdotool(host, 'key', 'ctrl+a');
    await xdotool(host, 'type', '--delay', 30, file);
    await xdotool(host, 'key', 'Return');
    // The first Return may only accept the completion.
    if (!(await closed())) {
      await xdotool(host, 'key', 'Return');
      await closed();
    }
  }
  assert.equal((await windowsNamed(host, title)).length, 0, 'the file chooser took the path');
}

async function chooseFile(host, file) {
  await typeIntoChooser(host, file);
  return settledStatus(host, /^(Loaded |Could not open PDF: )/);
}

// The status line once the page is no longer busy and it matches `pattern`.
function settledStatus(host, pattern) {
  return waitUntil(`a status matching ${pattern}`, async () => {
    const status = await pageValue(host, "document.getElementById('status').textContent");
    return pattern.test(status) && (await pageValue(host, 'document.body.dataset.state')) !== 'busy' && status;
  }, loadLimit);
}

// Answers the native save dialog, which has the keyboard, with a full path.
async function saveAs(host, file, options) {
  const title = 'Save stamped PDF';
  await waitUntil('the save dialog to have the keyboard', async () => (await windowsNamed(host, title)).includes(await focusedWindow(host)));
  await typeNameAndConfirm(host, file, options);
}

const stampGeometry = (host) => host.evaluate(`
  const stamp = document.getElementById('stamp');
  return [stamp.style.left, stamp.style.top].map(parseFloat);`);
const fieldValues = (host) => pageValue(host, "['until', 'approver', 'authorized'].map((id) => document.getElementById(id).value)");

// A host on an X server of its own with a window manager, and a home folder of its own.
async function desktopSession(t, name) {
  const home = mkdtempSync(path.join(tmpdir(), `velm-keyboard-${name}-`));
  const xvfb = await startXvfb();
  const wm = await startWindowManager(xvfb.display);
  mkdirSync(path.join(home, 'config'), { recursive: true });
  const env = { HOME: home, XDG_CACHE_HOME: `${home}/cache`, XDG_DATA_HOME: `${home}/data`, XDG_CONFIG_HOME: `${home}/config` };
  const host = await startHost({ xvfb, env });
  t.after(async () => {
    await host.stop();
    await wm.stop();
    await xvfb.stop();
    rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  });
  await host.waitForEvent('load-finished', loadLimit);
  await waitUntil('the start-up dialog', () => pageValue(host, "document.getElementById('openDialog').open"), loadLimit);
  await waitUntil('the editor module', () => pageValue(host, "document.body.dataset.state === 'empty'"), loadLimit);
  return { host, home };
}

test('Escape, then "Open PDF", a stamp filled, moved, copied, paged and saved, all by keyboard', { timeout: testLimit }, async (t) => {
  const { host, home } = await desktopSession(t, 'escape');
  const shots = screenshots('keyboard-road');
  const fixture = path.join(home, 'Contract.pdf');
  writeFileSync(fixture, await makePdf({ pages: 2, text: 'Contract' }));
  const target = path.join(home, 'approved.pdf');

  await focusShownOn(host, shots, 'startupOpen', 'startup-dialog');
  await pressKeys(host, 'Escape');
  await focusShownOn(host, shots, 'pdf', 'escape-open-pdf');
  // Tab goes round the page and comes back to "Open PDF" without a stop outside it.
  await pressKeys(host, 'shift+Tab');
  await focusShownOn(host, shots, 'openEmpty', 'shift-tab-wraps');
  await pressKeys(host, 'Tab');
  await focusShownOn(host, shots, 'pdf', 'tab-open-pdf');

  await pressKeys(host, 'space');
  assert.equal(await chooseFile(host, fixture), 'Loaded Contract.pdf. Drag stamp to position.');
  await focusShownOn(host, shots, 'stamp', 'opened-stamp');

  // Arrows move the stamp that has the focus.
  const placed = await stampGeometry(host);
  await pressKeys(host, 'Right', 'Right', 'shift+Down');
  await waitUntil('the stamp to move', async () => {
    const [x, y] = await stampGeometry(host);
    return x === placed[0] + 2 && y === placed[1] + 10;
  }, 10000);
  await focusShownOn(host, shots, 'stamp', 'moved-stamp');

  // The fields, from the top of the page on: a date takes its parts one by one.
  await tabTo(host, 'until');
  await focusShownOn(host, shots, 'until', 'until-field');
  await xdotool(host, 'type', '--delay', 40, '03');
  await pressKeys(host, 'Tab');
  await xdotool(host, 'type', '--delay', 40, '31');
  await pressKeys(host, 'Tab');
  await xdotool(host, 'type', '--delay', 40, '2027');
  await waitUntil('the date to be taken', async () => (await fieldValues(host))[0] === '2027-03-31', 10000);
  await pressKeys(host, 'Tab');
  await focusShownOn(host, shots, 'approver', 'approver-field');
  await xdotool(host, 'type', '--delay', 30, 'Dana Reviewer');
  await waitUntil('the name to be typed', async () => (await fieldValues(host))[1] === 'Dana Reviewer', 10000);
  await pressKeys(host, 'Tab');
  await focusShownOn(host, shots, 'authorized', 'authorized-field');
  const [, , today] = await fieldValues(host);

  // "Add stamp" puts the focus on the copy, which the arrows move.
  await tabTo(host, 'add');
  await focusShownOn(host, shots, 'add', 'add-stamp-button');
  await pressKeys(host, 'Return');
  await focusShownOn(host, shots, 'stamp', 'added-stamp');
  assert.equal(await pageValue(host, "document.querySelectorAll('.placed-stamp').length"), 1);
  const copied = await stampGeometry(host);
  await pressKeys(host, 'shift+Down', 'shift+Down');
  await waitUntil('the copy to move', async () => (await stampGeometry(host))[1] === copied[1] + 20, 10000);

  // Paging: the pressed button stays focused, or, on the last page, the other one takes over.
  await tabTo(host, 'next', { back: true });
  await focusShownOn(host, shots, 'next', 'next-page-button');
  await pressKeys(host, 'Return');
  await waitUntil('page 2', async () => (await pageValue(host, "document.getElementById('pages').textContent")) === '2 / 2');
  await focusShownOn(host, shots, 'prev', 'page-2-prev-button');
  await pressKeys(host, 'Return');
  await waitUntil('page 1', async () => (await pageValue(host, "document.getElementById('pages').textContent")) === '1 / 2');
  await focusShownOn(host, shots, 'next', 'page-1-next-button');

  // Saving through the native dialog, which hands the keyboard back to the page.
  await tabTo(host, 'save', { back: true });
  await focusShownOn(host, shots, 'save', 'save-button');
  await pressKeys(host, 'Return');
  await saveAs(host, target);
  assert.equal(await settledStatus(host, /^Save |^Stamping failed/), SAVED);
  await focusShownOn(host, shots, 'save', 'saved');
  const { records } = await extractStampRecords(new Uint8Array(readFileSync(target)));
  const values = { until: '2027-03-31', approver: 'Dana Reviewer', authorized: today };
  assert.deepEqual(records.map((record) => [record.page, record.values]), [[1, values], [1, values]]);

  // The same name again: the replace question, answered by keyboard, then the page has it back.
  await pressKeys(host, 'Return');
  await saveAs(host, target, { matchesAFile: true });
  await waitUntil('the replace question to have the keyboard', async () => (await windowsNamed(host, 'Replace file')).includes(await focusedWindow(host)));
  await shots.take(host, 'replace-question');
  await xdotool(host, 'key', 'alt+r');
  assert.equal(await settledStatus(host, /^Save |^Stamping failed/), SAVED);
  await focusShownOn(host, shots, 'save', 'replaced');
  await pressKeys(host, 'shift+Tab');
  assert.notEqual((await focusState(host)).id, 'save', 'the next key acts in the page');
  t.diagnostic(`screenshots: ${shots.names.join(' ')}`);
});

test('"Choose PDF" and its file chooser, a failed open and the unsaved-changes question keep the keyboard', { timeout: testLimit }, async (t) => {
  const { host, home } = await desktopSession(t, 'choose');
  const shots = screenshots('keyboard-choose');
  const fixture = path.join(home, 'Scan.pdf');
  writeFileSync(fixture, await makePdf({ pages: 1, text: 'Scan' }));
  const broken = path.join(home, 'broken.pdf');
  writeFileSync(broken, 'not a PDF at all');

  await focusShownOn(host, shots, 'startupOpen', 'startup-dialog');
  await pressKeys(host, 'Return');
  assert.equal(await chooseFile(host, fixture), 'Loaded Scan.pdf. Drag stamp to position.');
  await focusShownOn(host, shots, 'stamp', 'opened-stamp');
  const placed = await stampGeometry(host);
  await pressKeys(host, 'Left');
  await waitUntil('the stamp to move', async () => (await stampGeometry(host))[0] === placed[0] - 1, 10000);

  // Another file with the stamp moved: the question, declined with Escape, leaves the keyboard
  // on "Open PDF".
  await tabTo(host, 'pdf');
  await pressKeys(host, 'space');
  await typeIntoChooser(host, broken);
  await waitUntil('the question', () => pageValue(host, "document.querySelector('.confirm-dialog')?.open === true"));
  await focusShownOn(host, shots, 'Cancel', 'question-cancel');
  await pressKeys(host, 'Escape');
  await focusShownOn(host, shots, 'pdf', 'question-declined');
  assert.deepEqual(await stampGeometry(host), [placed[0] - 1, placed[1]]);

  // Confirmed, the open fails: the keyboard stays in the page, on "Open PDF".
  await pressKeys(host, 'space');
  await typeIntoChooser(host, broken);
  await waitUntil('the question', () => pageValue(host, "document.querySelector('.confirm-dialog')?.open === true"));
  await pressKeys(host, 'Tab');
  await focusShownOn(host, shots, 'Open PDF', 'question-proceed');
  await pressKeys(host, 'Return');
  assert.match(await settledStatus(host, /^(Loaded |Could not open PDF: )/), /^Could not open PDF: /);
  await focusShownOn(host, shots, 'pdf', 'failed-open');
  await pressKeys(host, 'shift+Tab');
  await focusShownOn(host, shots, 'openEmpty', 'after-failed-open');
});
