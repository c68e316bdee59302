// A save of a thousand stamps, in Chromium against the loopback server's bridge: each stamp keeps
// its own image, so the file is about 300 MB; the save completes, read back before it is written,
// and the written file opens again with every stamp, whose images hold all their samples. What
// it costs is the save benchmark's.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { PDFDict, PDFDocument, PDFName, PDFRawStream } from 'pdf-lib';
import { streamLengthAtMost } from '../../frontend/src/stream-bytes.js';
import { openFile, pdfFile, pdfWithRecords, stampRecord } from './workspace-flow.mjs';
import { SAVED, openSavingApp, readBack, scratchFolder } from './save-flow.mjs';

const COUNT = 1000;
const SAMPLES = 1997 * 788;

// The sample counts of every `step`-th stamp image of the file, colour and soft mask, in page order:
// the page's save keeps a thousand images' planes side by side in large blocks, and one plane
// placed over another would leave deflate data that does not decode to the image's size.
async function imageSampleCounts(bytes, step) {
  const doc = await PDFDocument.load(bytes, { updateMetadata: false });
  const images = doc.getPages().flatMap((page) => {
    const xObjects = page.node.Resources().lookup(PDFName.of('XObject'), PDFDict);
    return xObjects.keys().map((name) => xObjects.lookup(name, PDFRawStream));
  });
  assert.equal(images.length, COUNT, 'one image for every stamp');
  return images.filter((_, i) => i % step === 0).map((image) => [
    streamLengthAtMost(image, 3 * SAMPLES),
    streamLengthAtMost(image.dict.lookup(PDFName.of('SMask'), PDFRawStream), SAMPLES),
  ]);
}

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
  const counts = await imageSampleCounts(saved, 7);
  assert.deepEqual(counts, counts.map(() => [3 * SAMPLES, SAMPLES]));
});
