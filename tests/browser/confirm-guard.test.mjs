import test from 'node:test';
import assert from 'node:assert/strict';
import { openApp, makePdf } from '../support/browser.mjs';
import { pdfFile, choose, openFile, view, fillFields, dismissStartup } from './workspace-flow.mjs';

const DESCRIPTION =
  'This document has stamp changes that have not been saved. Save the PDF first if you want to keep them.';

const closed = (page) => page.waitForFunction(
  () => document.getElementById('status').textContent === 'Document closed. Open a PDF to begin.'
    && document.body.dataset.state !== 'busy',
);

// A document open with its default stamp, named "Dana Reviewer".
async function openedApp() {
  const app = await openApp();
  await dismissStartup(app.page);
  await fillFields(app.page, { until: '2027-01-31', approver: 'Dana Reviewer' });
  await openFile(app.page, pdfFile('first.pdf', await makePdf({ pages: 2 })));
  return app;
}

const answer = (page, name) => page.locator('dialog.confirm-dialog').getByRole('button', { name }).click();

const frame = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

test('nothing is asked for an unchanged document, nor for changes undone by hand', async () => {
  const app = await openedApp();
  const { page } = app;
  assert.equal(await openFile(page, pdfFile('second.pdf', await makePdf())), 'Loaded second.pdf. Drag stamp to position.');

  await page.focus('#stamp');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Shift+ArrowDown');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Shift+ArrowUp');
  await fillFields(page, { until: '2028-02-02' });
  await fillFields(page, { until: '2027-01-31', approver: '  Dana Reviewer  ' });
  assert.equal(await openFile(page, pdfFile('third.pdf', await makePdf())), 'Loaded third.pdf. Drag stamp to position.');
  assert.equal((await view(page)).confirmCount, 0);

  await page.click('#closeDocument');
  await closed(page);
  assert.equal((await view(page)).confirmCount, 0);
  await app.close();
});

const guarded = [
  {
    action: 'open',
    start: (page) => choose(page, pdfFile('other.pdf', Buffer.from('%PDF-not really'))),
    title: 'Open another PDF?',
    label: 'Open PDF',
  },
  {
    action: 'close',
    start: (page) => page.click('#closeDocument'),
    title: 'Close document?',
    label: 'Close document',
  },
];
const declines = [
  ['Cancel', (page) => answer(page, 'Cancel')],
  ['Escape', (page) => page.keyboard.press('Escape')],
  ['Enter on the focused Cancel', (page) => page.keyboard.press('Enter')],
];

test('a change asks before open and close, and declining keeps the document as it was', async () => {
  const app = await openedApp();
  const { page } = app;
  await fillFields(page, { approver: 'Changed Name' });
  for (const { action, start, title, label } of guarded) {
    for (const [how, decline] of declines) {
      const before = await view(page);
      await start(page);
      await page.waitForSelector('dialog.confirm-dialog');
      const asked = await view(page);
      assert.deepEqual(asked.confirm, { title, description: DESCRIPTION, buttons: ['Cancel', label], focused: 'Cancel' },
        `${action}: ${how}`);
      assert.equal(await page.locator('dialog.confirm-dialog').evaluate((dialog) => dialog.matches(':modal')), true);
      await decline(page);
      await page.waitForSelector('dialog.confirm-dialog', { state: 'detached' });
      const after = await view(page);
      assert.deepEqual({ ...after, inputs: before.inputs }, before, `${action}: ${how}`);
      assert.deepEqual(after.inputs, ['', ''], `${action}: ${how}`);
    }
  }
  // Confirming goes ahead; the failed open of the not-quite-PDF ends the document.
  await guarded[0].start(page);
  await answer(page, 'Open PDF');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Could not open PDF: '));
  assert.equal((await view(page)).state, 'empty');
  await app.close();
});

test('a declined close gives the focus back to its button; a confirmed one leaves it to the start-up dialog', async () => {
  const app = await openedApp();
  const { page } = app;
  await fillFields(page, { approver: 'Changed Name' });
  await page.focus('#closeDocument');
  await page.keyboard.press('Enter');
  await page.waitForSelector('dialog.confirm-dialog');
  await page.keyboard.press('Escape');
  await frame(page);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'closeDocument');

  await page.keyboard.press('Enter');
  await answer(page, 'Close document');
  await closed(page);
  await frame(page);
  const shown = await view(page);
  assert.equal(shown.startupOpen, true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'startupOpen');
  await app.close();
});

test('two questions at once share one dialog and its answer', async () => {
  const app = await openedApp();
  const { page } = app;
  await fillFields(page, { approver: 'Changed Name' });
  await page.click('#closeDocument');
  await page.waitForSelector('dialog.confirm-dialog');
  // Only a script can reach the file input behind the modal dialog; the page must still
  // show one question, the first one.
  await choose(page, pdfFile('second.pdf', await makePdf()), '#startupPdf');
  let shown = await view(page);
  assert.equal(shown.confirmCount, 1);
  assert.equal(shown.confirm.title, 'Close document?');

  await answer(page, 'Close document');
  await closed(page);
  await page.waitForTimeout(300);
  shown = await view(page);
  // The close went ahead; the open, answered the same but finding the page busy, did nothing.
  assert.equal(shown.status, 'Document closed. Open a PDF to begin.');
  assert.equal(shown.state, 'empty');
  assert.equal(shown.confirmCount, 0);
  assert.deepEqual(shown.inputs, ['', '']);

  // A question asked after the answer gets a dialog of its own.
  await openFile(page, pdfFile('third.pdf', await makePdf()), '#startupPdf');
  await fillFields(page, { approver: 'Changed Again' });
  await page.click('#closeDocument');
  await page.waitForSelector('dialog.confirm-dialog');
  assert.equal((await view(page)).confirmCount, 1);
  await app.close();
});
