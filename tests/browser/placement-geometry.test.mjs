// Preview geometry as the user meets it: the page canvas sized from each page's preview
// viewport, paging through pages of different boxes, and the fit-width zoom's limits.
import test from 'node:test';
import assert from 'node:assert/strict';
import { makePdf } from '../support/browser.mjs';
import { openAppWithPdf } from './workspace-flow.mjs';

const openPdf = async (t, pages) => openAppWithPdf(t, await makePdf({ pages }), { name: 'pages.pdf' });

function canvasGeometry(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('pdfCanvas');
    return {
      pixels: [canvas.width, canvas.height],
      css: [parseFloat(canvas.style.width), parseFloat(canvas.style.height)],
      pages: document.getElementById('pages').textContent,
    };
  });
}

test('each page is sized from its own preview viewport while paging', async (t) => {
  // A Letter page at 1.45 is 887.4 × 1148.4 (1148.3999999999999 as a double); turned a
  // quarter it is limited to 900 wide (900.0000000000001, hence 901 canvas pixels).
  const cases = [
    { pageOptions: {}, pixels: [888, 1149], css: [887.4, 1148.4] },
    { pageOptions: { rotate: 90 }, pixels: [901, 696], css: [900, 695.4545] },
    { pageOptions: { rotate: 180 }, pixels: [888, 1149], css: [887.4, 1148.4] },
    { pageOptions: { rotate: 270 }, pixels: [901, 696], css: [900, 695.4545] },
    { pageOptions: { userUnit: 2 }, pixels: [901, 1165], css: [900, 1164.7059] },
    { pageOptions: { mediaBox: [10, 20, 612, 792] }, pixels: [888, 1149], css: [887.4, 1148.4] },
    { pageOptions: { rotate: 45 }, pixels: [888, 1149], css: [887.4, 1148.4] },
  ];
  const page = await openPdf(t, cases.map((c) => c.pageOptions));
  for (const [index, { pageOptions, pixels, css }] of cases.entries()) {
    if (index > 0) {
      await page.click('#next');
      await page.waitForFunction((n) => document.getElementById('pages').textContent.startsWith(`${n} /`)
        && document.body.dataset.state === 'ready', index + 1);
    }
    const seen = await canvasGeometry(page);
    const name = JSON.stringify(pageOptions);
    assert.equal(seen.pages, `${index + 1} / ${cases.length}`, name);
    assert.deepEqual(seen.pixels, pixels, name);
    assert.ok(Math.abs(seen.css[0] - css[0]) < 0.01 && Math.abs(seen.css[1] - css[1]) < 0.01, `${name}: ${seen.css}`);
  }
});

test('fit width fills the area between the paddings and stays within 0.1 and 1', async (t) => {
  const page = await openPdf(t, [{}]);
  const fit = () => page.evaluate(() => {
    const area = document.getElementById('viewport');
    const style = getComputedStyle(area);
    const available = area.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const sheet = document.getElementById('sheet');
    return { available, width: sheet.getBoundingClientRect().width, zoom: sheet.style.zoom };
  });

  // Wider than the page's 887.4 preview pixels: fit never enlarges it.
  const wide = await fit();
  assert.ok(wide.available > 887.4, JSON.stringify(wide));
  assert.equal(wide.zoom, '1');

  // Narrower: the resize observer refits, and the sheet fills the area exactly.
  await page.setViewportSize({ width: 1000, height: 800 });
  await page.waitForFunction(() => document.getElementById('sheet').style.zoom !== '1');
  const narrow = await fit();
  assert.ok(narrow.available < 887.4, JSON.stringify(narrow));
  assert.ok(Math.abs(narrow.width - narrow.available) < 0.5, JSON.stringify(narrow));

  // A fixed choice replaces the fit; choosing fit again brings it back.
  await page.selectOption('#zoom', '65');
  assert.equal((await fit()).zoom, '0.65');
  await page.selectOption('#zoom', 'fit');
  assert.equal((await fit()).zoom, narrow.zoom);

  // The layout never lets the area shrink below a tenth of a page, so squeeze it directly.
  await page.locator('#viewport').evaluate((area) => {
    Object.assign(area.style, { flex: 'none', minWidth: '0', width: '100px' });
  });
  await page.waitForFunction(() => document.getElementById('sheet').style.zoom === '0.1');
});
