// The save's stamp images in the real host's web view (WebKitGTK): the objects written from the
// canvas's pixels by the page's workers hold the same samples and dictionaries as pdf-lib's
// embedding of the same canvas's PNG export.
import test from 'node:test';
import { startHost } from './support/host.mjs';
import { stampHarnessScript, comparedDrawings, readImagePairs, assertSameImages } from '../support/stamp-image-harness.mjs';

test('in the host, the image objects made from the pixels equal the embedding of the PNG export', async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  await host.waitForEvent('load-finished');
  await host.evaluate(await stampHarnessScript());
  const result = await host.evaluate(`await stampHarness.ready();
    return stampHarness.embedBothRoutes(${JSON.stringify(comparedDrawings)});`);
  assertSameImages(await readImagePairs(result));
});
