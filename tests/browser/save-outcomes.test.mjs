// What each outcome of a save shows and what it leaves behind, in Chromium against the loopback
// server's bridge: refusals before anything is built, a cancelled dialog, failures of the host
// and of the PDF library, and a document whose stamps were all removed.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { makePdf } from '../support/browser.mjs';
import { qpdfCheck, renderPage } from '../records/support.mjs';
import { pdfFile, openFile, fillFields, pdfWithRecords, stampRecord } from './workspace-flow.mjs';
import {
  SAVED,
  CANCELED,
  INCOMPLETE,
  openSavingApp,
  pressSave,
  saveTo,
  scratchFolder,
  readBack,
  closeAsks,
  expectNothingSaved,
} from './save-flow.mjs';

const filled = { until: '2027-03-31', approver: 'Dana Reviewer', authorized: '2026-11-30' };

// Only the owner's password: the renderer opens it, the PDF library refuses to load it.
function ownerLockedPdf(bytes) {
  const dir = mkdtempSync(path.join(tmpdir(), 'velm-locked-'));
  try {
    writeFileSync(path.join(dir, 'plain.pdf'), bytes);
    execFileSync('qpdf', ['--encrypt', '', 'owner-secret', '256', '--', path.join(dir, 'plain.pdf'), path.join(dir, 'locked.pdf')]);
    return readFileSync(path.join(dir, 'locked.pdf'));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function nextPage(page) {
  await page.click('#next');
  await page.waitForFunction(() => /^2 \//.test(document.getElementById('pages').textContent));
}

// Each case opens a document, prepares it, sets the dialog's answer (`chosen`, inside the test's
// folder, or null) and presses "Save PDF". Every one of them writes nothing and leaves the page
// as it was, with every control enabled.
const cases = [
  {
    name: 'a stamp on another page without a name',
    setup: async (page) => {
      await fillFields(page, filled);
      await nextPage(page);
      await page.click('#add');
      await fillFields(page, { approver: '' });
    },
    status: () => INCOMPLETE,
    dialogShown: false,
    unsaved: true,
  },
  {
    name: 'a record read from a file with an empty name',
    file: () => pdfWithRecords([stampRecord(1, 40, 60, 400, { approver: '' })], { pages: 2 }),
    status: () => INCOMPLETE,
    dialogShown: false,
    unsaved: false,
  },
  {
    name: 'a five-digit year, which a date field takes but a reopened file would not',
    setup: async (page) => {
      await fillFields(page, filled);
      await nextPage(page);
      await page.click('#add');
      await fillFields(page, { until: '20270-01-31' });
    },
    status: () => 'Stamp 2 on page 2 cannot be saved: “Extended until” needs a year of four digits.',
    dialogShown: false,
    unsaved: true,
  },
  {
    name: 'a five-digit authorization year',
    setup: (page) => fillFields(page, { ...filled, authorized: '10000-01-01' }),
    status: () => 'Stamp 1 on page 1 cannot be saved: “Authorization date” needs a year of four digits.',
    dialogShown: false,
    unsaved: true,
  },
  {
    name: 'the dialog cancelled',
    setup: (page) => fillFields(page, filled),
    chosen: () => null,
    status: () => CANCELED,
    dialogShown: true,
    unsaved: true,
  },
  {
    name: 'a write the host fails',
    setup: (page) => fillFields(page, filled),
    chosen: (folder) => path.join(folder, 'gone', 'contract.pdf'),
    status: (chosen) => new RegExp(`^Stamping failed: failed to open file at path: ${escape(chosen)} with error: \\S`),
    dialogShown: true,
    unsaved: true,
  },
  {
    name: 'a failed write whose text mentions "cancel" is still a failure',
    setup: (page) => fillFields(page, filled),
    chosen: (folder) => path.join(folder, 'Cancelled jobs', 'cancel.pdf'),
    status: (chosen) => new RegExp(`^Stamping failed: failed to open file at path: ${escape(chosen)} with error: \\S`),
    dialogShown: true,
    unsaved: true,
  },
  {
    name: 'an encrypted document that the preview opens',
    file: async () => ownerLockedPdf(await makePdf({ pages: 2 })),
    setup: (page) => fillFields(page, filled),
    chosen: (folder) => path.join(folder, 'locked.pdf'),
    status: () => /^Stamping failed: Input document to `PDFDocument.load` is encrypted\./,
    dialogShown: false,
    unsaved: true,
  },
];

function escape(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

test('a save that cannot end in a written file says why and loses nothing', async (t) => {
  const app = await openSavingApp(t);
  for (const entry of cases) await t.test(entry.name, (t) => expectNothingSaved(t, app, entry));
});

test('a refused stamp saves once it is corrected', async (t) => {
  const folder = scratchFolder(t);
  const app = await openSavingApp(t);
  const { page } = app;
  await openFile(page, pdfFile('contract.pdf', await pdfWithRecords([stampRecord(1, 40, 60, 400, { approver: '' })])));
  await app.dialog.answer(path.join(folder, 'named.pdf'));
  assert.equal(await pressSave(page), INCOMPLETE);
  await fillFields(page, { approver: 'Dana Reviewer', until: '20270-01-31' });
  assert.match(await pressSave(page), /^Stamp 1 on page 1 cannot be saved: /);
  await fillFields(page, { until: '2027-01-31' });
  assert.equal(await pressSave(page), SAVED);
  assert.deepEqual((await readBack(readFileSync(path.join(folder, 'named.pdf')))).records,
    [stampRecord(1, 40, 60, 400, { approver: 'Dana Reviewer', until: '2027-01-31' })]);
  assert.equal(await closeAsks(page), false);
});

test('with every stamp removed the working copy is saved without a stamp', async (t) => {
  const folder = scratchFolder(t);
  const stamped = await pdfWithRecords([stampRecord(1, 40, 60, 400), stampRecord(2, 10, 10, 300)], { pages: 2 });
  const plain = (await readBack(stamped)).data;
  const app = await openSavingApp(t);
  const { page } = app;
  await openFile(page, pdfFile('contract.pdf', stamped));
  await page.click('#remove');
  await nextPage(page);
  await page.click('#remove');
  assert.equal(await page.locator('#stampCount').textContent(), '0 stamps · click a stamp to edit');

  const chosen = path.join(folder, 'unstamped.pdf');
  assert.equal(await saveTo(app, chosen), SAVED);
  const saved = readFileSync(chosen);
  qpdfCheck(saved);
  assert.deepEqual((await readBack(saved)).records, []);
  for (const number of [1, 2]) assert.ok(renderPage(saved, number).rgb.equals(renderPage(plain, number).rgb), `page ${number}`);
  assert.equal(await closeAsks(page), false);
});
