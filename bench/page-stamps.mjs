// Benchmark of the page's stamp drawing in real headless Chromium against the loopback
// server: one stamp composition (an input in a stamp field recomposes the selected
// stamp's artwork) and one rebuild of a page that holds 20 stamps (choosing a stamp in
// the list rebuilds the list, the 19 placed stamps with their layer and the selected one).
// Each figure is the median of several runs: "handler" is the synchronous work of the
// event, "with raster" adds reading one pixel back from each canvas drawn, which forces
// the browser to rasterise what was recorded.
// Run after `make build`: node --import ./tests/support/polyfills.mjs bench/page-stamps.mjs [runs]
import { openApp, makePdf, pdfFile } from '../tests/support/browser.mjs';
import { stampPdf, record } from '../tests/records/support.mjs';
import { median } from './support.mjs';

const runs = Number(process.argv[2] ?? 15);
const STAMPS = 20;

const stamps = Array.from({ length: STAMPS }, (_, i) => record(1, 20 + (i % 5) * 60, 30 + Math.floor(i / 5) * 200, 300));
const bytes = await stampPdf(await makePdf(), stamps);

const app = await openApp();
try {
  const { page } = app;
  await page.getByRole('button', { name: 'Continue without a file' }).click();
  await page.locator('#pdf').setInputFiles(pdfFile('twenty.pdf', bytes));
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Loaded ')
    && document.body.dataset.state === 'ready');

  const timings = await page.evaluate((count) => {
    const $ = (id) => document.getElementById(id);
    const flush = (canvases) => { for (const canvas of canvases) canvas.getContext('2d').getImageData(0, 0, 1, 1); };
    const results = { compose: [], composeRaster: [], rebuild: [], rebuildRaster: [] };
    const approver = $('approver');
    const selection = $('selection');
    for (let run = 0; run < count; run += 1) {
      approver.value = `Name ${run}`;
      let start = performance.now();
      approver.dispatchEvent(new Event('input', { bubbles: true }));
      results.compose.push(performance.now() - start);
      flush([$('stampCanvas')]);
      results.composeRaster.push(performance.now() - start);

      selection.value = String(run % 20);
      start = performance.now();
      selection.dispatchEvent(new Event('change', { bubbles: true }));
      results.rebuild.push(performance.now() - start);
      flush([$('placedStampLayer'), $('stampCanvas')]);
      results.rebuildRaster.push(performance.now() - start);
    }
    results.placed = document.querySelectorAll('.placed-stamp').length;
    return results;
  }, runs);

  const ms = (values) => `${median(values).toFixed(2)} ms`;
  console.log(`stamp page benchmark, median of ${runs} runs`);
  console.log(`one drawStampArtwork (field input): handler ${ms(timings.compose)}, with raster ${ms(timings.composeRaster)}`);
  console.log(`one renderStamps, ${STAMPS} stamps (${timings.placed} placed + selected): handler ${ms(timings.rebuild)}, with raster ${ms(timings.rebuildRaster)}`);
} finally {
  await app.close();
}
