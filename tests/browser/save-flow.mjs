// Shared steps of the save suites: the page with the host's bridge (the loopback server's
// dispatcher, real file write, a save dialog whose answer the test sets), pressing "Save PDF"
// and reading back what a saved file holds.
import '../support/polyfills.mjs';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PDFDict, PDFDocument, PDFName } from 'pdf-lib';
import { openApp } from '../support/browser.mjs';
import { dismissStartup } from './workspace-flow.mjs';
import { extractStampRecords } from '../../frontend/src/records.js';

export const SAVED = 'Save requested. Reopen this PDF here to edit its stamps later.';
export const CANCELED = 'Save canceled. You can adjust the stamp and try again.';
export const INCOMPLETE = 'Complete both dates and the authorized staff name for every stamp.';

// The page as the host runs it: the bridge script and the services' page scripts injected
// before the page's own script. Closed after the test.
export async function openSavingApp(t, window) {
  const app = await openApp({ ...window, load: false });
  t.after(() => app.close());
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
