// A save of a thousand stamps, in Chromium against the loopback server's bridge: each stamp keeps
// its own image, so the file is about 300 MB; the save completes, read back before it is written,
// and the written file opens again with every stamp. What it costs is the save benchmark's.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { openFile, pdfFile, pdfWithRecords, stampRecord } from './workspace-flow.mjs';
import { SAVED, openSavingApp, readBack, scratchFolder } from './save-flow.mjs';

const COUNT = 1000;

test('a thousand stamps are saved, and the file opens again with every one of them', async (t) => {
  const app = await openSavingApp(t);
  const folder = scratchFolder(t);
  // Over four pages, each stamp with a name of its own.
  const records = Array.from({ length: COUNT }, (_, i) => stampRecord(1 + (i % 4), (i * 7) % 300, (i * 11) % 600, 200, {
    approver: `Approver ${i + 1}`,
  }));
  const file = await pdfWithRecords(records, { pages: 4 });
  const opened = (await readBack(file)).records;
  assert.equal(opened.length, COUNT);
  await openFile(app.page, pdfFile('thousand.pdf', file));

  const chosen = path.join(folder, 'thousand-saved.pdf');
  await app.dialog.answer(chosen);
  await app.page.evaluate(() => { document.getElementById('status').textContent = ''; });
  await app.page.click('#save');
  await app.page.waitForFunction(() => {
    const status = document.getElementById('status').textContent;
    return status !== '' && status !== 'Creating stamped PDF…' && document.body.dataset.state !== 'busy';
  }, null, { timeout: 280_000, polling: 500 });
  assert.equal(await app.page.locator('#status').textContent(), SAVED);

  const saved = readFileSync(chosen);
  assert.ok(saved.length > COUNT * 100_000, `each stamp's own image is in the file (${saved.length} bytes)`);
  assert.deepEqual((await readBack(saved)).records, opened);
});
