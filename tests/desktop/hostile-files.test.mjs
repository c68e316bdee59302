// Hostile files opened in the real window: decompression bombs, records of huge strings and page
// trees that loop or nest 10,000 levels deep open, or fail with a text that names what is wrong,
// and the page answers afterwards. Their memory is measured by bench/hostile-files.mjs. A real
// file whose trailer nests arrays 20,000 deep overflows the renderer's parser in Chromium; the
// web view's engine has the stack for it, and the renderer then finds no trailer.
import { readFileSync } from 'node:fs';
import test from 'node:test';
import assert from 'node:assert/strict';
import '../support/polyfills.mjs';
import { makePdf } from '../support/pdf-fixtures.mjs';
import { hostileOpens } from '../support/hostile-pdfs.mjs';
import { pastStartup, startHost } from './support/host.mjs';

// Chooses the file in the page's picker and gives the status line once the open has ended.
const openInPage = (bytes, name) => `
  const bytes = Uint8Array.from(atob(${JSON.stringify(Buffer.from(bytes).toString('base64'))}), (c) => c.charCodeAt(0));
  const files = new DataTransfer();
  files.items.add(new File([bytes], ${JSON.stringify(name)}, { type: 'application/pdf' }));
  const input = document.getElementById('pdf');
  document.getElementById('status').textContent = '';
  input.files = files.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  for (;;) {
    const status = document.getElementById('status').textContent;
    if (document.body.dataset.state !== 'busy' && /^(Loaded |Could not open PDF)/.test(status)) return status;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }`;

test('hostile files open or fail in the window with a text naming what is wrong, and the page answers afterwards', { timeout: 600000 }, async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  await pastStartup(host);
  const after = await makePdf({ pages: 2 });
  const nested = ['qpdf-issue-146.pdf', readFileSync(new URL('../../../shared/realworld/qpdf-issue-146.pdf', import.meta.url)),
    'Could not open PDF: Invalid PDF structure.'];
  for (const [name, bytes, status] of [...hostileOpens(), nested]) {
    await t.test(name, async () => {
      assert.equal(await host.evaluate(openInPage(bytes, name)), status);
      assert.equal(await host.evaluate(openInPage(after, 'after.pdf')), 'Loaded after.pdf. Drag stamp to position.');
    });
  }
});
