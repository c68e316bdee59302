// Moving and sizing the selected stamp: pointer drags under zoom, the clamp at the page
// edges, arrow keys and the size slider, all read back from the stamp element and controls.
import '../support/polyfills.mjs';
import test from 'node:test';
import assert from 'node:assert/strict';
import { makePdf } from '../support/browser.mjs';
import { record } from '../records/support.mjs';
import { openAppWithPdf as openPdf, withRecords } from './workspace-flow.mjs';

// Letter at preview scale 1.45.
const PAGE_WIDTH = 887.4;

const stampBox = (page) => page.locator('#stamp').evaluate((stamp) => ({
  x: parseFloat(stamp.style.left),
  y: parseFloat(stamp.style.top),
  w: parseFloat(stamp.style.width),
}));

const sizeControls = (page) => page.evaluate(() => ({
  slider: document.getElementById('width').value,
  readOut: document.getElementById('widthValue').textContent,
}));

const near = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 1e-3, `${what}: ${actual} vs ${expected}`);

// Presses the stamp's centre and returns a function that moves the pointer relative to the press.
async function pressStamp(page) {
  const box = await page.locator('#stamp').boundingBox();
  const start = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  return (dx, dy) => page.mouse.move(start.x + dx, start.y + dy, { steps: 2 });
}

test('a drag moves the stamp by the pointer distance divided by the zoom', async (t) => {
  const page = await openPdf(t, await makePdf());
  const cases = [
    { zoom: '65', pointer: [13, 6.5], moved: [20, 10] },
    { zoom: '125', pointer: [25, -12.5], moved: [20, -10] },
    { zoom: '100', pointer: [-7, 3], moved: [-7, 3] },
  ];
  for (const { zoom, pointer, moved } of cases) {
    await page.selectOption('#zoom', zoom);
    const before = await stampBox(page);
    const moveBy = await pressStamp(page);
    await moveBy(...pointer);
    await page.mouse.up();
    const after = await stampBox(page);
    near(after.x - before.x, moved[0], `zoom ${zoom} x`);
    near(after.y - before.y, moved[1], `zoom ${zoom} y`);
    assert.equal(after.w, 460);
  }
});

test('at a fit width of 0.5 in a narrow window, a 10 px drag moves the stamp 20 preview pixels', async (t) => {
  // 720 points wide at scale 900/720 = 1.25 is exactly 900 preview pixels.
  const page = await openPdf(t, await makePdf({ size: [720, 540] }));
  assert.equal(await page.locator('#zoom').inputValue(), 'fit');
  // Narrow the window until the area between the viewport's paddings is 450 px wide; the
  // paddings shrink at narrower widths, so measure again after each step.
  const available = () => page.locator('#viewport').evaluate((area) => {
    const style = getComputedStyle(area);
    return area.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  });
  for (let step = 0; step < 4 && (await available()) !== 450; step += 1) {
    const { width, height } = page.viewportSize();
    await page.setViewportSize({ width: width - ((await available()) - 450), height });
  }
  assert.equal(await available(), 450);
  await page.waitForFunction(() => document.getElementById('sheet').style.zoom === '0.5');

  const before = await stampBox(page);
  const moveBy = await pressStamp(page);
  await moveBy(10, 5);
  await page.mouse.up();
  const after = await stampBox(page);
  assert.deepEqual([after.x - before.x, after.y - before.y, after.w], [20, 10, 460]);
});

test('a drag held at the page edge follows again when the pointer comes back, and ends on release', async (t) => {
  const page = await openPdf(t, await makePdf());
  await page.selectOption('#zoom', '100');
  const moveBy = await pressStamp(page);

  await moveBy(500, 0);
  near((await stampBox(page)).x, PAGE_WIDTH - 460, 'held at the right edge');
  await moveBy(300, 0);
  near((await stampBox(page)).x, 35 + 300, 'follows from the press');
  await moveBy(-100, 0);
  near((await stampBox(page)).x, 0, 'held at the left edge');

  await page.mouse.up();
  await page.mouse.move(600, 600);
  near((await stampBox(page)).x, 0, 'no move after release');
});

test('arrow keys move the focused stamp by 1, or 10 with Shift, inside the page', async (t) => {
  const page = await openPdf(t, await makePdf({ pages: 2 }));
  await page.selectOption('#zoom', '100');
  // Dragging to (4, 0) also gives the stamp the keyboard focus.
  const moveBy = await pressStamp(page);
  await moveBy(-31, -50);
  await page.mouse.up();
  assert.equal(await page.evaluate(() => document.activeElement.id), 'stamp');

  const steps = [
    ['Shift+ArrowLeft', { x: 0, y: 0 }],
    ['ArrowUp', { x: 0, y: 0 }],
    ['ArrowRight', { x: 1, y: 0 }],
    ['Shift+ArrowDown', { x: 1, y: 10 }],
    ['Control+ArrowDown', { x: 1, y: 11 }],
  ];
  for (const [key, expected] of steps) {
    await page.keyboard.press(key);
    const box = await stampBox(page);
    assert.deepEqual({ x: box.x, y: box.y }, expected, key);
  }
  // The key is consumed: the tall page in its scrolling area does not scroll.
  assert.equal(await page.locator('#viewport').evaluate((area) => area.scrollTop), 0);

  // Page 2 has no stamp: a key reaching the (hidden) stamp keeps its default action.
  await page.click('#next');
  await page.waitForFunction(() => document.getElementById('pages').textContent === '2 / 2'
    && document.body.dataset.state === 'ready');
  const prevented = await page.locator('#stamp').evaluate((stamp) => {
    const event = new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true, cancelable: true });
    stamp.dispatchEvent(event);
    return event.defaultPrevented;
  });
  assert.equal(prevented, false);
});

test('the size slider holds whole numbers in its range while the read-out shows the real width', async (t) => {
  const bytes = await withRecords(await makePdf(), [record(1, 40, 60, 600), record(1, 420, 300, 460.5)]);
  const page = await openPdf(t, bytes);

  assert.deepEqual(await sizeControls(page), { slider: '540', readOut: '600 px' });
  await page.focus('#width');
  await page.keyboard.press('ArrowLeft');
  assert.deepEqual(await sizeControls(page), { slider: '539', readOut: '539 px' });
  assert.equal((await stampBox(page)).w, 539);

  await page.selectOption('#selection', '1');
  assert.deepEqual(await sizeControls(page), { slider: '461', readOut: '461 px' });
  assert.deepEqual(await stampBox(page), { x: 420, y: 300, w: 460.5 });

  // Enlarging near the right edge keeps the stamp inside by pushing it left.
  await page.focus('#width');
  await page.keyboard.press('End');
  near((await stampBox(page)).x, PAGE_WIDTH - 540, 'pushed left');
  assert.deepEqual(await sizeControls(page), { slider: '540', readOut: '540 px' });
});

test('a stamp never grows beyond its page: the height or the width of the page limits it', async (t) => {
  // Page 1 previews 900 × 300 (scale 0.75), so its height allows at most 300 × 1997 / 788;
  // page 2 previews 145 × 435 (scale 1.45), narrower than the slider's 220.
  const pages = { pages: [{ size: [1200, 400] }, { size: [100, 300] }] };
  const bytes = await withRecords(await makePdf(pages), [record(1, 50, 20, 1000), record(2, 10, 10, 300)]);
  const page = await openPdf(t, bytes);
  const cases = [
    { box: { x: 50, y: 0, w: (300 * 1997) / 788 }, controls: { slider: '540', readOut: '760 px' } },
    { box: { x: 0, y: 10, w: 145 }, controls: { slider: '220', readOut: '145 px' } },
  ];
  for (const [index, { box, controls }] of cases.entries()) {
    if (index > 0) {
      await page.click('#next');
      await page.waitForFunction(() => document.getElementById('pages').textContent === '2 / 2'
        && document.body.dataset.state === 'ready');
    }
    const seen = await stampBox(page);
    for (const key of ['x', 'y', 'w']) near(seen[key], box[key], `page ${index + 1} ${key}`);
    assert.deepEqual(await sizeControls(page), controls, `page ${index + 1}`);
  }
  // Sliding up from 220 on the narrow page leaves the stamp at the page's limit.
  await page.focus('#width');
  await page.keyboard.press('ArrowRight');
  assert.deepEqual(await sizeControls(page), { slider: '220', readOut: '145 px' });
});

test('dragging, keys, the slider and zoom neither recompose the stamp nor render the page again', async (t) => {
  const page = await openPdf(t, await makePdf());
  // A marker pixel in each canvas survives only if nothing redraws or resizes that canvas.
  const markers = (action) => page.evaluate((mode) => {
    const canvases = ['stampCanvas', 'pdfCanvas'].map((id) => document.getElementById(id));
    if (mode === 'set') {
      const pixel = new ImageData(new Uint8ClampedArray([255, 0, 255, 255]), 1, 1);
      for (const canvas of canvases) canvas.getContext('2d').putImageData(pixel, 0, 0);
    }
    return canvases.map((canvas) => [...canvas.getContext('2d').getImageData(0, 0, 1, 1).data]);
  }, action);
  await markers('set');

  const moveBy = await pressStamp(page);
  await moveBy(40, 30);
  await page.mouse.up();
  await page.keyboard.press('Shift+ArrowRight');
  await page.focus('#width');
  await page.keyboard.press('ArrowLeft');
  await page.selectOption('#zoom', '80');
  await page.selectOption('#zoom', 'fit');

  const box = await stampBox(page);
  assert.ok(box.x > 35 && box.w === 459, JSON.stringify(box));
  assert.deepEqual(await markers('read'), [[255, 0, 255, 255], [255, 0, 255, 255]]);
});
