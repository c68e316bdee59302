import test from 'node:test';
import assert from 'node:assert/strict';
import { PDFDocument } from 'pdf-lib';
import { openApp } from '../support/browser.mjs';
import { pdfFile, openFile, view, pdfWithRecords, stampRecord } from './workspace-flow.mjs';

async function turn(page, button) {
  await page.click(button);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  return view(page);
}

test('paging shows "n / N" and "Page n", stops at both ends and selects the new page\'s first stamp', async () => {
  // Records come back in page order: stamps 1 and 2 on page 1, stamp 3 on page 3, none on page 2.
  const bytes = await pdfWithRecords([
    stampRecord(1, 40, 60, 300, { until: '2027-01-01' }),
    stampRecord(3, 80, 90, 320, { until: '2027-03-03' }),
    stampRecord(1, 200, 400, 260, { until: '2027-01-02' }),
  ], { pages: [{ text: 'one' }, { text: 'two', size: [300, 500] }, { text: 'three' }] });
  const app = await openApp();
  const { page } = app;
  await openFile(page, pdfFile('paged.pdf', bytes), '#startupPdf');
  await page.fill('#approver', 'Edited On Page One');

  const steps = [
    { button: null, pages: '1 / 3', selected: 'Stamp 1 — 2027-01-01', stampHidden: false, prev: true, next: false },
    { button: '#next', pages: '2 / 3', selected: 'No stamp on this page', stampHidden: true, prev: false, next: false },
    { button: '#next', pages: '3 / 3', selected: 'Stamp 3 — 2027-03-03', stampHidden: false, prev: false, next: true },
    { button: '#prev', pages: '2 / 3', selected: 'No stamp on this page', stampHidden: true, prev: false, next: false },
    { button: '#prev', pages: '1 / 3', selected: 'Stamp 1 — 2027-01-01', stampHidden: false, prev: true, next: false },
  ];
  for (const step of steps) {
    const shown = step.button ? await turn(page, step.button) : await view(page);
    const where = `${step.button} → ${step.pages}`;
    assert.equal(shown.pages, step.pages, where);
    assert.equal(shown.pageInfo, `Page ${step.pages.split(' ')[0]}`, where);
    assert.equal(shown.selected, step.selected, where);
    assert.equal(shown.stampHidden, step.stampHidden, where);
    assert.equal(shown.prevDisabled, step.prev, where);
    assert.equal(shown.nextDisabled, step.next, where);
    // A page change writes nothing to the status line.
    assert.equal(shown.status, 'Loaded paged.pdf. Select a stamp to edit or add another.', where);
  }
  // The page is drawn at its own size: page 2 is 300 × 500 points at the preview scale 1.45.
  await turn(page, '#next');
  assert.deepEqual((await view(page)).canvas, [435, 725]);
  await turn(page, '#prev');
  // The edit made on page 1 survived the round trip through the other pages.
  assert.equal((await view(page)).fields[1], 'Edited On Page One');
  await app.close();
});

test('a page that cannot be drawn reports "Preview failed" and the page that was shown comes back whole', async () => {
  // Page 2's object is gone from the file, which the renderer finds only when asked for it.
  const withRecords = await pdfWithRecords([
    stampRecord(1, 40, 60, 300, { until: '2027-01-01' }),
    stampRecord(1, 200, 400, 260, { until: '2027-01-02' }),
  ], { pages: [{ text: 'one' }, { text: 'two' }] });
  const doc = await PDFDocument.load(withRecords, { updateMetadata: false });
  doc.context.delete(doc.catalog.Pages().Kids().get(1));
  const app = await openApp();
  const { page } = app;
  await openFile(page, pdfFile('broken.pdf', await doc.save({ updateFieldAppearances: false })), '#startupPdf');
  const drawn = () => page.evaluate(() => document.getElementById('pdfCanvas').toDataURL());
  const before = { ...(await view(page)), pixels: await drawn() };

  const after = { ...(await turn(page, '#next')), pixels: await drawn() };
  assert.equal(after.status, 'Preview failed: Page dictionary kid reference points to wrong type of object.');
  // Counter, buttons, canvas, stamps and selection are those of page 1 again.
  for (const key of ['pages', 'pageInfo', 'prevDisabled', 'nextDisabled', 'canvas', 'pixels',
    'options', 'selected', 'stampHidden', 'stampBox', 'fields', 'placed']) {
    assert.deepEqual(after[key], before[key], key);
  }
  assert.equal(after.pages, '1 / 2');
  assert.equal(after.placed, 1);

  // A stamp added now belongs to page 1, the page on screen: its list offers it.
  await page.click('#add');
  assert.deepEqual((await view(page)).options,
    ['Stamp 1 — 2027-01-01', 'Stamp 2 — 2027-01-02', 'Stamp 3 — 2027-01-01']);
  await app.close();
});
