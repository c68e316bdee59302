import test from 'node:test';
import assert from 'node:assert/strict';
import { openApp, makePdf } from '../support/browser.mjs';
import { pdfFile, openFile, view, fillFields, dismissStartup, pdfWithRecords, stampRecord } from './workspace-flow.mjs';

test('closing resets the workspace, restores the start date and opens the start-up dialog again', async () => {
  const app = await openApp({ load: false });
  const { page } = app;
  // The page starts a minute before midnight and is closed the next day.
  await page.clock.setFixedTime(new Date(2026, 2, 1, 23, 59));
  await page.goto(app.url, { waitUntil: 'load' });
  await dismissStartup(page);
  assert.equal((await view(page)).fields[2], '2026-03-01');
  const bytes = await pdfWithRecords([stampRecord(1, 20, 30, 300), stampRecord(2, 40, 50, 300)], { pages: 2 });
  await openFile(page, pdfFile('stamped.pdf', bytes));
  await page.selectOption('#zoom', '80');
  await page.click('#next');
  await page.waitForFunction(() => document.getElementById('pages').textContent === '2 / 2');
  await page.clock.setFixedTime(new Date(2026, 2, 2, 0, 30));

  await page.click('#closeDocument');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Document closed. Open a PDF to begin.');
  const shown = await view(page);
  assert.deepEqual(shown.fields, ['', '', '2026-03-01']);
  assert.equal(shown.state, 'empty');
  assert.equal(shown.startupOpen, true);
  assert.equal(shown.pages, 'No PDF');
  assert.equal(shown.pageInfo, '');
  assert.equal(shown.documentName, 'No document open');
  assert.deepEqual(shown.options, ['No stamp selected']);
  assert.equal(shown.placed, 0);
  assert.deepEqual(shown.canvas, [0, 0]);
  assert.deepEqual(await page.evaluate(() => {
    const canvas = document.getElementById('stampCanvas');
    return [canvas.width, canvas.height];
  }), [0, 0]);
  assert.deepEqual(shown.inputs, ['', '']);
  assert.equal(shown.emptyHidden, false);
  assert.equal(shown.sheetHidden, true);
  assert.equal(await page.locator('#stampCount').textContent(), '');
  assert.equal(await page.locator('#closeDocument').isDisabled(), true);
  // The zoom choice outlives the document.
  assert.equal(await page.locator('#zoom').inputValue(), '80');

  // The next document starts afresh on page 1 with the fields as the close left them.
  await dismissStartup(page);
  await fillFields(page, { approver: 'After Close' });
  assert.equal(await openFile(page, pdfFile('plain.pdf', await makePdf({ pages: 3 }))), 'Loaded plain.pdf. Drag stamp to position.');
  const reopened = await view(page);
  assert.equal(reopened.pages, '1 / 3');
  assert.deepEqual(reopened.fields, ['', 'After Close', '2026-03-01']);
  assert.deepEqual(reopened.options, ['Stamp 1 — date needed']);
  await app.close();
});
