// Shared steps of the real-document suites: a document from public test corpora opened in the
// page, stamped on its first and last page and saved through the bridge; the saved file must be
// as sound as the original, give back exactly the stamps placed, and draw every page as the
// original once they are taken out.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { renderPages } from '../records/support.mjs';
import { qpdfFindings } from '../support/qpdf-findings.mjs';
import { pdfFile, openFile, view, fillFields } from './workspace-flow.mjs';
import { SAVED, openSavingApp, saveTo, scratchFolder, readBack } from './save-flow.mjs';

const corpus = (name) => new URL(`../../../shared/realworld/${name}`, import.meta.url).pathname;

// The selected stamp as the page holds it: its box is written in exact preview pixels.
async function selectedRecord(page, pageNumber, values) {
  const [x, y, w] = (await view(page)).stampBox.map((text) => Number(text.replace(/px$/, '')));
  return { version: 1, page: pageNumber, x, y, w, values };
}

const firstValues = { until: '2027-03-31', approver: 'Dana Reviewer', authorized: '2026-11-30' };
const lastValues = { until: '2028-01-15', approver: 'Lee Ångström', authorized: '2026-12-01' };

// Opens, stamps, saves and checks the corpus document `name`.
export async function saveRealDocument(t, name) {
  const folder = scratchFolder(t);
  const original = readFileSync(corpus(name));
  const originalPages = renderPages(original, 36);
  const pageCount = originalPages.length;
  const app = await openSavingApp(t);
  const { page } = app;
  assert.equal(await openFile(page, pdfFile(name, original)), `Loaded ${name}. Drag stamp to position.`);
  await fillFields(page, firstValues);
  const placed = [await selectedRecord(page, 1, firstValues)];
  for (let shown = 1; shown < pageCount; shown += 1) {
    await page.click('#next');
    await page.waitForFunction((text) => document.getElementById('pages').textContent === text, `${shown + 1} / ${pageCount}`);
  }
  await page.click('#add');
  await fillFields(page, lastValues);
  placed.push(await selectedRecord(page, pageCount, lastValues));

  const chosen = path.join(folder, name);
  assert.equal(await saveTo(app, chosen), SAVED);
  const saved = readFileSync(chosen);

  const before = qpdfFindings(corpus(name)).findings;
  const after = [...qpdfFindings(chosen).findings].filter((finding) => !before.has(finding));
  assert.deepEqual(after, [], 'qpdf finds nothing in the saved file that it did not find in the original');

  const { records, data } = await readBack(saved);
  assert.deepEqual(records, placed);
  const unstampedPages = renderPages(data, 36);
  assert.equal(unstampedPages.length, pageCount);
  unstampedPages.forEach((drawn, index) => {
    assert.ok(drawn.rgb.equals(originalPages[index].rgb), `page ${index + 1} without its stamps draws as the original`);
  });
}
