// Stamps edited and removed in the page, then saved: the new file holds the current stamps only.
// Before, the old record and its image stayed in the file, readable with any PDF tool, and every
// reopen-and-save cycle added every stamp's image once more.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { makePdf } from '../support/browser.mjs';
import { decodedObjectTexts, imageCount } from '../records/support.mjs';
import { pdfFile, openFile, fillFields } from './workspace-flow.mjs';
import { SAVED, openSavingApp, saveTo, scratchFolder, readBack } from './save-flow.mjs';

const values = (approver) => ({ until: '2027-03-31', approver, authorized: '2026-11-30' });

test('a stamp renamed and another removed leave nothing of their old selves in the saved file', async (t) => {
  const folder = scratchFolder(t);
  const app = await openSavingApp(t);
  const { page } = app;
  await openFile(page, pdfFile('contract.pdf', await makePdf({ pages: [{ text: 'Contract' }] })));
  await fillFields(page, values('Olivia Oldname'));
  await page.click('#add');
  await fillFields(page, values('Rémy Removed'));
  await page.click('#add');
  await fillFields(page, values('Kim Kept'));
  const first = path.join(folder, 'first.pdf');
  assert.equal(await saveTo(app, first), SAVED);
  assert.equal(await imageCount(readFileSync(first)), 3);

  // Reopened, corrected and saved again, ten times over: the file keeps its size.
  let opened = first;
  const sizes = [];
  for (let cycle = 1; cycle <= 10; cycle += 1) {
    await openFile(page, opened);
    await page.selectOption('#selection', '0');
    await fillFields(page, values(cycle === 1 ? 'Nadia Newname' : `Nadia Newname ${cycle}`));
    if (cycle === 1) {
      await page.selectOption('#selection', '1');
      await page.click('#remove');
    }
    opened = path.join(folder, `cycle-${cycle}.pdf`);
    assert.equal(await saveTo(app, opened), SAVED);
    const saved = readFileSync(opened);
    sizes.push(saved.length);
    assert.equal(await imageCount(saved), 2, `cycle ${cycle}: one image a stamp`);
    if (cycle === 1) {
      const texts = await decodedObjectTexts(saved);
      for (const gone of ['Olivia Oldname', 'Rémy Removed']) {
        assert.ok(!texts.some((text) => text.includes(gone)), `${gone} is nowhere in the saved file`);
      }
      const { records } = await readBack(saved);
      assert.deepEqual(records.map((record) => record.values.approver), ['Nadia Newname', 'Kim Kept']);
    }
  }
  // Each save draws its artwork anew; the names differ, and so does how well each image packs.
  const spread = Math.max(...sizes) - Math.min(...sizes);
  assert.ok(spread < sizes[0] * 0.05, `sizes ${sizes.join(', ')}`);
});
