// Shared steps of the save suites: the page with the host's bridge (the loopback server's
// dispatcher, real file write, a save dialog whose answer the test sets), pressing "Save PDF"
// and reading back what a saved file holds.
import '../support/polyfills.mjs';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PDFDict, PDFDocument, PDFName } from 'pdf-lib';
import { openApp, makePdf } from '../support/browser.mjs';
import { dismissStartup, openFile, pdfFile, view } from './workspace-flow.mjs';
import { extractStampRecords } from '../../frontend/src/records.js';

export const SAVED = 'Save requested. Reopen this PDF here to edit its stamps later.';
export const CANCELED = 'Save canceled. You can adjust the stamp and try again.';
export const INCOMPLETE = 'Complete both dates and the authorized staff name for every stamp.';

// Playwright's network events carry every byte of a request body given as an ArrayBuffer, which
// Chromium writes out in its protocol messages: a body of 300 MB took its renderer past 2.7 GB,
// and the page crashed. The host receives the same raw body from a Blob, which those events only
// name; smaller bodies travel as the bridge sends them.
const LARGEST_COPIED_BODY = 32 * 1024 * 1024;
function bodiesAsBlobs(largest) {
  const send = window.fetch;
  window.fetch = function fetchWithBlobBody(input, init) {
    const body = init?.body;
    const large = ArrayBuffer.isView(body) && body.byteLength > largest;
    return send.call(this, input, large ? { ...init, body: new Blob([body]) } : init);
  };
}

// The page as the host runs it: the bridge script and the services' page scripts injected
// before the page's own script. Closed after the test.
export async function openSavingApp(t, window) {
  const app = await openApp({ ...window, load: false });
  t.after(() => app.close());
  // Before the bridge script, which keeps the fetch it finds.
  await app.context.addInitScript(bodiesAsBlobs, LARGEST_COPIED_BODY);
  const init = await (await fetch(new URL('__velm/init.js', app.baseUrl))).text();
  await app.context.addInitScript({ content: init });
  await app.page.goto(app.url, { waitUntil: 'load' });
  await dismissStartup(app.page);
  const endpoint = new URL('__velm/save-dialog', app.baseUrl);
  const dialog = {
    // How the next save dialogs answer: a path, or null for a cancel.
    async answer(chosen) {
      const response = await fetch(endpoint, { method: 'POST', body: JSON.stringify({ path: chosen }) });
      if (!response.ok) throw new Error(`the dialog endpoint answered ${response.status}`);
    },
    // { path, shown, lastOptions }
    async state() {
      return (await fetch(endpoint)).json();
    },
  };
  return { ...app, dialog };
}

// Presses "Save PDF" and resolves with the status line once the save has ended. The status
// line is blanked first so that an outcome equal to the previous one is still seen.
export async function pressSave(page) {
  await page.evaluate(() => { document.getElementById('status').textContent = ''; });
  await page.click('#save');
  await page.waitForFunction(() => {
    const status = document.getElementById('status').textContent;
    return status !== '' && status !== 'Creating stamped PDF…' && document.body.dataset.state !== 'busy';
  });
  return page.locator('#status').textContent();
}

export async function saveTo(app, chosen) {
  await app.dialog.answer(chosen);
  return pressSave(app.page);
}

// A folder of its own for the files a test saves; removed after the test.
export function scratchFolder(t) {
  const folder = mkdtempSync(path.join(tmpdir(), 'velm-save-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// The records a saved file gives back when it is opened, and the file as the page then works on.
export async function readBack(bytes) {
  return extractStampRecords(new Uint8Array(bytes));
}

// How many image objects each page's resources name: one per stamp drawn into it.
export async function imagesPerPage(bytes) {
  const doc = await PDFDocument.load(new Uint8Array(bytes), { updateMetadata: false });
  return doc.getPages().map((page) => {
    const resources = page.node.Resources();
    const xObjects = resources?.lookupMaybe(PDFName.of('XObject'), PDFDict);
    return xObjects ? xObjects.keys().length : 0;
  });
}

// Puts the size slider at `width` as a user dragging it would.
export function setStampWidth(page, width) {
  return page.locator('#width').evaluate((slider, value) => {
    slider.value = String(value);
    slider.dispatchEvent(new Event('input', { bubbles: true }));
  }, width);
}

// Closes the document and tells whether closing asked about unsaved changes first.
export async function closeAsks(page) {
  await page.click('#closeDocument');
  // The close either asks first, and then waits for the answer, or goes ahead at once.
  const closedOrAsked = () => document.getElementById('status').textContent.startsWith('Document closed.')
    || document.querySelector('dialog.confirm-dialog') !== null;
  await page.waitForFunction(closedOrAsked);
  const question = page.locator('dialog.confirm-dialog');
  const asked = (await question.count()) > 0;
  if (asked) await question.getByRole('button', { name: 'Close document' }).click();
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Document closed.'));
  return asked;
}

const disabledControls = (page) => page.evaluate(() => ['save', 'add', 'until', 'approver', 'authorized', 'closeDocument']
  .filter((id) => document.getElementById(id).disabled));

// One save that must end without a written file: `file` (a function, or a two-page PDF),
// `setup` of the page, the dialog's answer `chosen(folder)` (or none), the expected `status`
// (a text or a pattern), whether the dialog was shown, whether the changes stay unsaved, and
// with `neverBusy` that the save never entered its busy state. Nothing is written, the page is
// as it was and every control is enabled afterwards.
export async function expectNothingSaved(t, app, { file, setup, chosen, status, dialogShown, unsaved, neverBusy }) {
  const { page } = app;
  const folder = scratchFolder(t);
  const bytes = file ? await file() : await makePdf({ pages: 2 });
  await openFile(page, pdfFile('contract.pdf', bytes));
  // A question left from the case before is not this case's.
  assert.equal((await view(page)).confirmCount, 0);
  await setup?.(page);
  const target = chosen ? chosen(folder) : null;
  await app.dialog.answer(target);
  const shownBefore = (await app.dialog.state()).shown;
  const before = await view(page);

  // Whether the save went busy at any moment.
  await page.evaluate(() => {
    window.busySeen = false;
    window.busyWatch?.disconnect();
    window.busyWatch = new MutationObserver(() => { if (document.body.dataset.state === 'busy') window.busySeen = true; });
    window.busyWatch.observe(document.body, { attributes: true, attributeFilter: ['data-state'] });
  });
  const outcome = await pressSave(page);
  const expected = status(target);
  if (expected instanceof RegExp) assert.match(outcome, expected);
  else assert.equal(outcome, expected);
  if (neverBusy) assert.equal(await page.evaluate(() => window.busySeen), false, 'never busy');

  assert.equal((await app.dialog.state()).shown, shownBefore + (dialogShown ? 1 : 0), 'dialog shown');
  assert.deepEqual(readdirSync(folder), [], 'nothing written');
  assert.deepEqual({ ...(await view(page)), status: before.status }, before, 'the page as before');
  assert.deepEqual(await disabledControls(page), [], 'disabled controls');
  assert.equal(await closeAsks(page), unsaved, 'closing asks about unsaved changes');
}
