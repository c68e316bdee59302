// The save's main road in Chromium against the loopback server's bridge: stamps placed in the
// page, written through the save dialog and the file write, and the written file opened again.
import test from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { makePdf } from '../support/browser.mjs';
import { qpdfCheck, renderPage } from '../records/support.mjs';
import { pdfFile, openFile, view, fillFields, stampRecord } from './workspace-flow.mjs';
import {
  SAVED,
  openSavingApp,
  pressSave,
  saveTo,
  scratchFolder,
  readBack,
  imagesPerPage,
  setStampWidth,
} from './save-flow.mjs';

const first = { until: '2027-03-31', approver: 'Dana Reviewer', authorized: '2026-11-30' };
const second = { until: '2028-01-15', approver: 'Lee Ångström', authorized: '2026-12-01' };

// Fills the first stamp and moves it, then adds a second on page 2 and sizes it.
async function placeTwoStamps(page) {
  await fillFields(page, first);
  await page.focus('#stamp');
  for (const key of ['Shift+ArrowRight', 'Shift+ArrowRight', 'Shift+ArrowDown', 'Shift+ArrowDown', 'Shift+ArrowDown']) {
    await page.keyboard.press(key);
  }
  await page.click('#next');
  await page.waitForFunction(() => document.getElementById('pages').textContent === '2 / 2');
  await page.click('#add');
  await fillFields(page, second);
  await setStampWidth(page, 300);
}

const placed = [stampRecord(1, 55, 80, 460, first), stampRecord(2, 35, 50, 300, second)];

test('stamps placed in the page are written to the chosen file and open again as records', async (t) => {
  const folder = scratchFolder(t);
  const original = await makePdf({ pages: [{ text: 'Contract page one' }, { text: 'Contract page two' }] });
  const app = await openSavingApp(t);
  const { page } = app;
  assert.equal(await openFile(page, pdfFile('contract.pdf', original)), 'Loaded contract.pdf. Drag stamp to position.');
  await placeTwoStamps(page);
  const before = await view(page);

  const chosen = path.join(folder, 'contract stamped.pdf');
  assert.equal(await saveTo(app, chosen), SAVED);
  const dialog = await app.dialog.state();
  assert.deepEqual(dialog.lastOptions, {
    title: 'Save stamped PDF',
    defaultPath: 'contract.pdf',
    filters: [{ name: 'PDF document', extensions: ['pdf'] }],
  });
  // The page looks as it did: same page, same selection, same stamp, controls back.
  assert.deepEqual({ ...(await view(page)), status: before.status }, before);

  const saved = readFileSync(chosen);
  qpdfCheck(saved);
  const { records, data } = await readBack(saved);
  assert.deepEqual(records, placed);
  assert.deepEqual(await imagesPerPage(saved), [1, 1]);
  // Taken out again, the stamps leave the pages exactly as they were.
  for (const number of [1, 2]) {
    const plain = renderPage(original, number);
    assert.ok(renderPage(data, number).rgb.equals(plain.rgb), `page ${number} without its stamp`);
    assert.ok(!renderPage(saved, number).rgb.equals(plain.rgb), `page ${number} shows its stamp`);
  }

  // Saving again without a change writes every stamp once into the second file as well.
  const again = path.join(folder, 'again.pdf');
  assert.equal(await saveTo(app, again), SAVED);
  const secondSave = readFileSync(again);
  assert.deepEqual((await readBack(secondSave)).records, placed);
  assert.deepEqual(await imagesPerPage(secondSave), [1, 1]);

  // The save is the saved state: closing asks nothing.
  await page.click('#closeDocument');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Document closed.'));
  assert.equal((await view(page)).confirmCount, 0);

  // Opened again, both stamps are there to edit, with their values and geometry.
  assert.equal(await openFile(page, pdfFile('contract stamped.pdf', saved)),
    'Loaded contract stamped.pdf. Select a stamp to edit or add another.');
  let shown = await view(page);
  assert.deepEqual(shown.fields, Object.values(first));
  assert.deepEqual(shown.stampBox, ['55px', '80px', '460px']);
  assert.deepEqual(shown.options, ['Stamp 1 — 2027-03-31']);
  await page.click('#next');
  await page.waitForFunction(() => document.getElementById('pages').textContent === '2 / 2');
  shown = await view(page);
  assert.deepEqual(shown.fields, Object.values(second));
  assert.deepEqual(shown.stampBox, ['35px', '50px', '300px']);
  // The preview of the reopened file is drawn from its pages without the stamps.
  const canvasOf = () => page.locator('#pdfCanvas').evaluate((canvas) => canvas.toDataURL());
  const reopenedPage2 = await canvasOf();
  assert.equal(await openFile(page, pdfFile('contract.pdf', original)), 'Loaded contract.pdf. Drag stamp to position.');
  await page.click('#next');
  await page.waitForFunction(() => document.getElementById('pages').textContent === '2 / 2');
  assert.equal(await canvasOf(), reopenedPage2);
});

test('choosing the opened file itself replaces it with the stamped PDF, whose stamps stay editable', async (t) => {
  const folder = scratchFolder(t);
  const opened = path.join(folder, 'contract.pdf');
  writeFileSync(opened, await makePdf({ pages: 2 }));
  const app = await openSavingApp(t);
  const { page } = app;
  await openFile(page, opened);
  await placeTwoStamps(page);

  assert.equal(await saveTo(app, opened), SAVED);
  assert.equal((await app.dialog.state()).lastOptions.defaultPath, 'contract.pdf');
  const replaced = readFileSync(opened);
  qpdfCheck(replaced);
  assert.deepEqual((await readBack(replaced)).records, placed);

  // The replaced file opens with its stamps; edited and saved over it again, each is still there once.
  assert.equal(await openFile(page, opened), 'Loaded contract.pdf. Select a stamp to edit or add another.');
  await fillFields(page, { approver: 'Dana R. Reviewer' });
  assert.equal(await pressSave(page), SAVED);
  const edited = readFileSync(opened);
  assert.deepEqual((await readBack(edited)).records,
    [stampRecord(1, 55, 80, 460, { ...first, approver: 'Dana R. Reviewer' }), placed[1]]);
  assert.equal(existsSync(path.join(folder, 'contract.pdf.pdf')), false);
});
