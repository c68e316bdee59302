// The save's stamp images, made in the page by the page's own modules and workers: the objects
// written from the canvas's pixels hold the same samples and dictionaries as pdf-lib's embedding
// of the same canvas's PNG export, and a worker that fails fails the save with its reason.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { openApp, makePdf } from '../support/browser.mjs';
import { pdfFile, openFile, fillFields } from './workspace-flow.mjs';
import { SAVED, openSavingApp, pressSave, scratchFolder } from './save-flow.mjs';
import { stampHarnessScript, comparedDrawings, readImagePairs, assertSameImages } from '../support/stamp-image-harness.mjs';

const harness = await stampHarnessScript();

async function openHarness(t) {
  const app = await openApp();
  t.after(() => app.close());
  await app.page.evaluate(harness);
  await app.page.evaluate(() => globalThis.stampHarness.ready());
  return app;
}

test('the image objects made from the pixels equal the embedding of the PNG export', async (t) => {
  const { page } = await openHarness(t);
  const pairs = await readImagePairs(await page.evaluate((drawings) => globalThis.stampHarness.embedBothRoutes(drawings), comparedDrawings));
  assertSameImages(pairs);
});

// Stamps three drawings and saves; resolves to what the save gave or its failure's message.
const stampThree = () => (async () => {
  const { PDFDocument, drawStampArtwork, createStampCanvas, routes } = globalThis.stampHarness;
  const doc = await PDFDocument.create();
  doc.addPage();
  const canvas = createStampCanvas();
  try {
    for (let n = 1; n <= 3; n += 1) {
      drawStampArtwork(canvas, { until: '2025-12-31', approver: `Approver ${n}`, authorized: '2024-03-15' });
      await routes.fast(doc, canvas);
    }
    return { saved: (await doc.save()).length };
  } catch (failure) {
    return { failure: failure.message };
  }
})();

// The page's workers run `script` in place of the stamp image worker.
const replaceWorkerScript = (script) => {
  const url = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
  const RealWorker = globalThis.Worker;
  globalThis.Worker = class extends RealWorker {
    constructor(_url, options) {
      super(url, options);
    }
  };
};

test('a worker that cannot start or stops fails the save with its reason', async () => {
  const cases = [
    { name: 'worker script does not run', script: 'self.onmessage = (', failure: /^The stamp image worker failed/ },
    {
      name: 'worker throws on a drawing',
      script: 'self.onmessage = () => { throw new Error("out of planes"); };',
      failure: /^The stamp image worker failed: .*out of planes/,
    },
    {
      name: 'compression fails in the worker',
      script: 'self.onmessage = ({ data }) => self.postMessage({ id: data.id, error: "no room" });',
      failure: /^Could not compress the stamp image: no room$/,
    },
  ];
  for (const { name, script, failure } of cases) {
    const app = await openApp();
    try {
      await app.page.evaluate(harness);
      await app.page.evaluate(() => globalThis.stampHarness.ready());
      await app.page.evaluate(replaceWorkerScript, script);
      const outcome = await app.page.evaluate(stampThree);
      assert.equal(outcome.saved, undefined, `${name}: nothing saved`);
      assert.match(outcome.failure, failure, name);
    } finally {
      app.errors.length = 0;
      await app.close();
    }
  }
});

test('a stamp image worker that fails ends the save as a failure that writes nothing; the next save works', async (t) => {
  const folder = scratchFolder(t);
  const app = await openSavingApp(t);
  const { page } = app;
  await openFile(page, pdfFile('contract.pdf', await makePdf({ pages: 2 })));
  await fillFields(page, { until: '2027-03-31', approver: 'Dana Reviewer', authorized: '2026-11-30' });
  const chosen = path.join(folder, 'stamped.pdf');
  await app.dialog.answer(chosen);
  await page.evaluate(() => { globalThis.RealWorker = globalThis.Worker; });
  await page.evaluate(replaceWorkerScript, 'self.onmessage = () => { throw new Error("out of planes"); };');

  assert.match(await pressSave(page), /^Stamping failed: The stamp image worker failed: .*out of planes/);
  assert.equal((await app.dialog.state()).shown, 0, 'no dialog before the bytes are complete');
  assert.deepEqual(readdirSync(folder), [], 'nothing written');

  await page.evaluate(() => { globalThis.Worker = globalThis.RealWorker; });
  assert.equal(await pressSave(page), SAVED);
  assert.deepEqual(readdirSync(folder), ['stamped.pdf']);
  app.errors.length = 0;
});
