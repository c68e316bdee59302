// Shared steps of the workspace, guard and start-up suites: driving the page as a user does
// and reading back what the user sees.
import '../support/polyfills.mjs';
import { PDFDocument } from 'pdf-lib';
import assert from 'node:assert/strict';
import { openApp, pdfFile, makePdfDocument } from '../support/browser.mjs';
import { writeStampToPage } from '../../frontend/src/records.js';
import { previewViewport } from '../../frontend/src/geometry.js';

export { pdfFile };

// Any opaque PNG will do as a stamp image: the page shows records, not their drawings.
const STAMP_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/eL9GtQAAAABJRU5ErkJggg==',
  'base64',
);

export function stampRecord(page, x, y, w, values = {}) {
  return {
    version: 1, page, x, y, w,
    values: { until: '2027-03-31', approver: 'Dana Reviewer', authorized: '2026-11-30', ...values },
  };
}

// The PDF `plain` with the given stamp records on its pages, written as the editor's save writes them.
export async function withRecords(plain, records) {
  // Loaded here, as few of the suites that share these steps need the renderer in node.
  const pdfjs = await import('pdfjs-dist/legacy/build/pdf.mjs');
  const task = pdfjs.getDocument({ data: plain.slice(), isEvalSupported: false });
  const rendered = await task.promise;
  const doc = await PDFDocument.load(plain, { updateMetadata: false });
  for (const record of records) {
    const viewport = previewViewport(await rendered.getPage(record.page));
    writeStampToPage(doc, record, viewport, await doc.embedPng(STAMP_PNG));
  }
  await task.destroy();
  return doc.save({ updateFieldAppearances: false });
}

// A PDF of makePdfDocument's `options` whose pages carry the given stamp records.
export async function pdfWithRecords(records, options = { pages: 1 }) {
  return withRecords(await (await makePdfDocument(options)).save(), records);
}

// Chooses a file through the header's picker, or the start-up dialog's with input '#startupPdf'.
export async function choose(page, file, input = '#pdf') {
  await page.locator(input).setInputFiles(file);
}

// Waits until the action started last has ended (the page is no longer busy).
export async function settled(page) {
  await page.waitForFunction(() => document.body.dataset.state !== 'busy');
}

// Chooses a file and waits for the open's outcome in the status line.
// The status line is blanked first so that an outcome equal to the previous one is still seen.
export async function openFile(page, file, input = '#pdf') {
  await page.evaluate(() => { document.getElementById('status').textContent = ''; });
  await choose(page, file, input);
  await page.waitForFunction(
    () => /^(Loaded |Could not open PDF: )/.test(document.getElementById('status').textContent)
      && document.body.dataset.state !== 'busy',
  );
  return page.locator('#status').textContent();
}

export async function dismissStartup(page) {
  await page.getByRole('button', { name: 'Continue without a file' }).click();
}

// A fresh page with the given PDF opened through the header's picker; closed after the test.
export async function openAppWithPdf(t, bytes, { name = 'stamps.pdf', window } = {}) {
  const app = await openApp(window);
  t.after(() => app.close());
  await dismissStartup(app.page);
  const status = await openFile(app.page, pdfFile(name, bytes));
  assert.ok(status.startsWith(`Loaded ${name}. `), status);
  return app.page;
}

// What the user sees of the workspace, in one read.
export function view(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const confirm = document.querySelector('dialog.confirm-dialog');
    const stamp = $('stamp');
    return {
      status: $('status').textContent,
      pages: $('pages').textContent,
      pageInfo: $('pageInfo').textContent,
      documentName: $('documentName').textContent,
      state: document.body.dataset.state,
      startupOpen: $('openDialog').open,
      sheetHidden: $('sheet').hidden,
      emptyHidden: $('emptyState').hidden,
      canvas: [$('pdfCanvas').width, $('pdfCanvas').height],
      stampHidden: stamp.hidden,
      stampBox: [stamp.style.left, stamp.style.top, stamp.style.width],
      fields: [$('until').value, $('approver').value, $('authorized').value],
      options: [...$('selection').options].map((option) => option.textContent),
      selected: $('selection').selectedOptions[0]?.textContent ?? null,
      placed: document.querySelectorAll('.placed-stamp').length,
      inputs: [$('pdf').value, $('startupPdf').value],
      prevDisabled: $('prev').disabled,
      nextDisabled: $('next').disabled,
      confirm: confirm && {
        title: confirm.querySelector('h2').textContent,
        description: confirm.querySelector('p').textContent,
        buttons: [...confirm.querySelectorAll('button')].map((button) => button.textContent),
        focused: document.activeElement?.textContent ?? null,
      },
      confirmCount: document.querySelectorAll('dialog.confirm-dialog').length,
    };
  });
}

export async function fillFields(page, { until, approver, authorized }) {
  if (until !== undefined) await page.locator('#until').fill(until);
  if (approver !== undefined) await page.locator('#approver').fill(approver);
  if (authorized !== undefined) await page.locator('#authorized').fill(authorized);
}
