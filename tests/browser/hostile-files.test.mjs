// Hostile files opened in the page: decompression bombs, records of huge strings and page trees
// that loop or nest 10,000 levels deep open, or fail with a text that names what is wrong, and
// the page answers afterwards. Their memory is measured by bench/hostile-files.mjs. A real file
// whose trailer nests arrays 20,000 deep overflows the renderer's parser.
import { readFileSync } from 'node:fs';
import test from 'node:test';
import assert from 'node:assert/strict';
import { makePdf } from '../support/browser.mjs';
import { hostileOpens } from '../support/hostile-pdfs.mjs';
import { openAppWithPdf, openFile, pdfFile, view } from './workspace-flow.mjs';

test('hostile files open or fail with a text naming what is wrong, and the page answers afterwards', async (t) => {
  const page = await openAppWithPdf(t, await makePdf({ pages: 2 }), { name: 'before.pdf' });
  const nested = ['qpdf-issue-146.pdf', readFileSync(new URL('../../../shared/realworld/qpdf-issue-146.pdf', import.meta.url)),
    'Could not open PDF: The file nests its objects too deeply to be read.'];
  for (const [name, bytes, status] of [...hostileOpens(), nested]) {
    await t.test(name, async () => {
      assert.equal(await openFile(page, pdfFile(name, bytes)), status);
      assert.equal((await view(page)).state, status.startsWith('Loaded') ? 'ready' : 'empty');
      assert.equal(await openFile(page, pdfFile('after.pdf', await makePdf({ pages: 2 }))), 'Loaded after.pdf. Drag stamp to position.');
      await page.click('#next');
      await page.waitForFunction(() => document.getElementById('pages').textContent === '2 / 2');
    });
  }
});
