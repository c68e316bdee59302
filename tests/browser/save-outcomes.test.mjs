// What each outcome of a save shows and what it leaves behind, in Chromium against the loopback
// server's bridge: refusals before anything is built, a cancelled dialog, failures of the host
// and of the PDF library, and a document whose stamps were all removed.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { makePdf } from '../support/browser.mjs';
import { qpdfCheck, renderPage } from '../records/support.mjs';
import { pdfFile, openFile, view, fillFields, pdfWithRecords, stampRecord, withRecords } from './workspace-flow.mjs';
import {
  SAVED,
  CANCELED,
  INCOMPLETE,
  openSavingApp,
  pressSave,
  saveTo,
  scratchFolder,
  readBack,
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

const realworld = (name) => new Uint8Array(readFileSync(new URL(`../../../shared/realworld/${name}`, import.meta.url)));

// One page whose content stream has no /Length and a second text line that holds the word
// "endstream": the renderer ends the stream there and shows one line, pdf-lib reads on to the
// stream's real end and would write both lines.
function pdfWithUnmeasuredStream() {
  const content = 'BT /F1 18 Tf 72 720 Td (Upstream approval of the contract) Tj 0 -30 Td (Ledger endstream total 4,200) Tj ET';
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents [4 0 R] >>',
    `<< >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  let text = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const at = text.length;
    text += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  text += offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join('');
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(text, 'latin1');
}

const notSaved = (difference) => `Stamping failed: The document could not be saved correctly: ${difference}.`;

async function nextPage(page) {
  await page.click('#next');
  await page.waitForFunction(() => /^2 \//.test(document.getElementById('pages').textContent));
}

// Closes the document and tells whether closing asked about unsaved changes first.
async function closeAsks(page) {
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

const controls = (page) => page.evaluate(() => ['save', 'add', 'until', 'approver', 'authorized', 'closeDocument']
  .filter((id) => document.getElementById(id).disabled));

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
    name: 'more stamps than the page can hold in one file, refused before the save starts',
    file: () => pdfWithRecords(Array.from({ length: 10000 }, (_, i) => stampRecord(1, (i * 7) % 300, (i * 11) % 600, 200))),
    chosen: (folder) => path.join(folder, 'ten-thousand.pdf'),
    status: () => /^Too many stamps to save at once: this document can be saved with at most (\d{1},\d{3}) stamps, and it has 10,000\. Remove some and save again\.$/,
    dialogShown: false,
    unsaved: false,
    neverBusy: true,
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
  // Damaged originals from which pdf-lib would write a file that differs from what the preview
  // showed: each is read back before the dialog and refused.
  {
    name: 'object numbers of 2^31 and above, which no reader opens once written',
    file: () => realworld('pdfium-bug_455199.pdf'),
    setup: (page) => fillFields(page, filled),
    chosen: (folder) => path.join(folder, 'big-numbers.pdf'),
    status: () => notSaved('the saved file could not be opened (Invalid Root reference.)'),
    dialogShown: false,
    unsaved: true,
  },
  {
    name: 'one object defined twice, where pdf-lib takes the copy the preview does not show',
    file: () => realworld('pdfium-bug_332462378.pdf'),
    setup: (page) => fillFields(page, filled),
    chosen: (folder) => path.join(folder, 'twice.pdf'),
    status: () => notSaved('page 1 would show other content than the original'),
    dialogShown: false,
    unsaved: true,
  },
  {
    name: 'a content stream without /Length',
    file: () => pdfWithUnmeasuredStream(),
    setup: (page) => fillFields(page, filled),
    chosen: (folder) => path.join(folder, 'unmeasured.pdf'),
    status: () => notSaved('page 1 would show other content than the original'),
    dialogShown: false,
    unsaved: true,
  },
  {
    name: 'a page tree that names one page twice, with a stamp on that page',
    file: () => withRecords(realworld('qpdf-xref-compressed-in-compressed.pdf'), [stampRecord(28, 40, 60, 300)]),
    chosen: (folder) => path.join(folder, 'named-twice.pdf'),
    status: () => notSaved('page 28 is the same page as page 8, so its stamps would show on both'),
    dialogShown: false,
    unsaved: false,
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
  const { page } = app;
  for (const { name, file, setup, chosen, status, dialogShown, unsaved, neverBusy } of cases) {
    await t.test(name, async (t) => {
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
      assert.deepEqual(await controls(page), [], 'disabled controls');
      assert.equal(await closeAsks(page), unsaved, 'closing asks about unsaved changes');
    });
  }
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
