// Editing stamps as a user does: the selection list and the placed stamps of the shown page,
// numbering over the whole document, adding, removing, and the form feeding the records.
import '../support/polyfills.mjs';
import test from 'node:test';
import assert from 'node:assert/strict';
import { makePdf } from '../support/browser.mjs';
import { record } from '../records/support.mjs';
import { openAppWithPdf as openPdf, fillFields, withRecords } from './workspace-flow.mjs';

// What the stamp editor shows of the page's stamps.
const stamps = (page) => page.evaluate(() => {
  const $ = (id) => document.getElementById(id);
  const stamp = $('stamp');
  return {
    options: [...$('selection').options].map((option) => option.textContent),
    selected: $('selection').selectedOptions[0]?.textContent ?? null,
    placed: [...document.querySelectorAll('.placed-stamp')].map((button) => button.getAttribute('aria-label')),
    count: $('stampCount').textContent,
    box: stamp.hidden ? null : [stamp.style.left, stamp.style.top, stamp.style.width],
    fields: [$('until').value, $('approver').value, $('authorized').value],
    focused: document.activeElement?.id ?? null,
  };
});

// Whether the selected stamp's canvas shows `name` on its line as bold Arial at 105 px draws it.
function stampShowsName(name) {
  const reference = document.createElement('canvas');
  reference.width = 1997;
  reference.height = 788;
  const ctx = reference.getContext('2d');
  ctx.fillStyle = '#0c429e';
  ctx.font = '700 105px Arial';
  ctx.fillText(name, 600, 590);
  const rect = [595, 512, 740, 85];
  const want = ctx.getImageData(...rect).data;
  const got = document.getElementById('stampCanvas').getContext('2d').getImageData(...rect).data;
  return want.every((value, i) => i % 4 !== 3 || value === got[i]);
}

async function turnPage(page, button, expected) {
  await page.click(button);
  await page.waitForFunction((text) => document.getElementById('pages').textContent === text
    && document.body.dataset.state === 'ready', expected);
}

test('stamps are numbered over the document and listed for their own page', async (t) => {
  const page = await openPdf(t, await makePdf({ pages: 2 }));
  await fillFields(page, { until: '2025-01-01', approver: 'Ann One' });

  // Stamp 2 on page 2, added with nothing selected, then stamp 3 on page 1 as a copy of stamp 1.
  await turnPage(page, '#next', '2 / 2');
  assert.deepEqual((await stamps(page)).options, ['No stamp on this page']);
  await fillFields(page, { until: '2025-02-02' });
  await page.click('#add');
  await turnPage(page, '#prev', '1 / 2');
  await page.click('#add');
  await fillFields(page, { until: '2025-03-03' });

  let seen = await stamps(page);
  assert.deepEqual(seen.options, ['Stamp 1 — 2025-01-01', 'Stamp 3 — 2025-03-03']);
  assert.equal(seen.selected, 'Stamp 3 — 2025-03-03');
  assert.deepEqual(seen.placed, ['Edit stamp 1']);
  assert.deepEqual(seen.box, ['59px', '74px', '460px']);
  assert.equal(seen.count, '3 stamps · click a stamp to edit');

  // Clicking the uncovered corner of a placed stamp selects it and focuses the stamp.
  await page.getByRole('button', { name: 'Edit stamp 1' }).click({ position: { x: 5, y: 5 } });
  seen = await stamps(page);
  assert.equal(seen.selected, 'Stamp 1 — 2025-01-01');
  assert.deepEqual(seen.placed, ['Edit stamp 3']);
  assert.deepEqual(seen.fields.slice(0, 2), ['2025-01-01', 'Ann One']);
  assert.equal(seen.focused, 'stamp');

  // Removing stamp 1 renumbers the rest and selects the first stamp left on the page.
  await page.click('#remove');
  seen = await stamps(page);
  assert.deepEqual(seen.options, ['Stamp 2 — 2025-03-03']);
  assert.deepEqual(seen.placed, []);
  assert.equal(seen.count, '2 stamps · click a stamp to edit');
  assert.equal(await page.locator('#status').textContent(), 'Selected stamp removed.');
  await turnPage(page, '#next', '2 / 2');
  assert.deepEqual((await stamps(page)).options, ['Stamp 1 — 2025-02-02']);
});

test('adding and removing keep the count line and the form in step', async (t) => {
  const page = await openPdf(t, await makePdf());
  await fillFields(page, { until: '2025-05-05', approver: 'Bea Two', authorized: '2025-04-04' });
  assert.equal((await stamps(page)).count, '1 stamp · click a stamp to edit');

  await page.click('#add');
  let seen = await stamps(page);
  assert.equal(seen.count, '2 stamps · click a stamp to edit');
  assert.deepEqual(seen.box, ['59px', '74px', '460px']);
  assert.equal(seen.focused, 'stamp');
  assert.equal(await page.locator('#status').textContent(),
    'Another stamp added. Drag it into position; select any stamp to edit it.');

  await page.click('#remove');
  await page.click('#remove');
  seen = await stamps(page);
  assert.equal(seen.count, '0 stamps · click a stamp to edit');
  assert.deepEqual(seen.options, ['No stamp on this page']);
  assert.equal(seen.box, null);
  assert.deepEqual(seen.fields, ['2025-05-05', 'Bea Two', '2025-04-04']);
  for (const id of ['remove', 'width', 'selection']) {
    assert.equal(await page.locator(`#${id}`).isDisabled(), true, id);
  }

  // With nothing selected a new stamp starts at the default place and takes the form's values.
  await page.click('#add');
  seen = await stamps(page);
  assert.deepEqual(seen.box, ['35px', '50px', '460px']);
  assert.deepEqual(seen.options, ['Stamp 1 — 2025-05-05']);
  assert.equal((await page.locator('#widthValue').textContent()), '460 px');
});

test('the option follows the extension date, and the name is stored trimmed', async (t) => {
  const page = await openPdf(t, await makePdf());
  const selected = async () => (await stamps(page)).selected;

  const edits = [
    [{ until: '2026-07-08' }, 'Stamp 1 — 2026-07-08'],
    [{ approver: 'Someone Else' }, 'Stamp 1 — 2026-07-08'],
    [{ authorized: '2026-01-02' }, 'Stamp 1 — 2026-07-08'],
    [{ until: '' }, 'Stamp 1 — date needed'],
  ];
  for (const [edit, expected] of edits) {
    await fillFields(page, edit);
    assert.equal(await selected(), expected, JSON.stringify(edit));
  }

  // The blanks stay in the field, but neither the artwork nor the record has them.
  await fillFields(page, { approver: '  Jane Doe  ' });
  // The stamp's picture follows the fields at the next frame.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await page.evaluate(stampShowsName, 'Jane Doe'), true);
  assert.equal(await page.locator('#approver').inputValue(), '  Jane Doe  ');
  // A copy carries the record's values; selecting the original fills the form from its record.
  await page.click('#add');
  await page.selectOption('#selection', '0');
  assert.equal(await page.locator('#approver').inputValue(), 'Jane Doe');
});

test('a burst of keys reaches the record at once and the stamp\'s picture at the next frame, with the last value', async (t) => {
  const page = await openPdf(t, await makePdf());
  const result = await page.evaluate(async () => {
    const $ = (id) => document.getElementById(id);
    const nameInk = () => {
      const data = $('stampCanvas').getContext('2d').getImageData(595, 512, 740, 85).data;
      return data.filter((value, i) => i % 4 === 3 && value > 0).length;
    };
    const before = nameInk();
    const field = $('approver');
    for (const letter of 'Mara Quist') {
      field.value += letter;
      field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText' }));
    }
    // In the same task: the picture is still the one drawn before, while the record has the
    // name already, so closing asks first.
    const sameTask = nameInk();
    $('closeDocument').click();
    const asked = document.querySelector('.confirm-dialog')?.open === true;
    document.querySelector('.confirm-dialog button').click();
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return { before, sameTask, asked };
  });
  assert.equal(result.sameTask, result.before);
  assert.equal(result.asked, true);
  assert.equal(await page.evaluate(stampShowsName, 'Mara Quist'), true);
});

test('a stamp stored beyond the page is drawn there, and clamped once selected', async (t) => {
  const bytes = await withRecords(await makePdf(), [record(1, 5000, 5000, 300), record(1, 800, 10, 300)]);
  const page = await openPdf(t, bytes);
  // Letter at 1.45 is 887.4 × 1148.4 preview pixels; a 300-wide stamp is 118.377… high.
  const corner = [887.4 - 300, 1148.4 - (300 * 788) / 1997];

  const placed = page.getByRole('button', { name: 'Edit stamp 2' });
  assert.deepEqual(await placed.evaluate((button) => [button.style.left, button.style.top]), ['800px', '10px']);
  const box = async () => (await stamps(page)).box.map(parseFloat);
  const near = (actual, expected) => actual.every((v, i) => Math.abs(v - expected[i]) < 0.01);
  assert.ok(near(await box(), [...corner, 300]));

  // A copy of the stamp in the corner lands exactly on it: the clamp takes back both offsets.
  await page.click('#add');
  assert.ok(near(await box(), [...corner, 300]));

  await page.selectOption('#selection', '1');
  assert.ok(near(await box(), [587.4, 10, 300]));
});

test('a stored date that names no calendar day stays in the record until a field of that stamp is edited', async (t) => {
  const stored = record(1, 40, 60, 300, { values: { until: '2024-13-45', approver: 'Cy Three', authorized: '2024-12-01' } });
  const page = await openPdf(t, await withRecords(await makePdf(), [stored]));

  let seen = await stamps(page);
  assert.equal(seen.selected, 'Stamp 1 — 2024-13-45');
  assert.deepEqual(seen.fields, ['', 'Cy Three', '2024-12-01']);

  // Editing the name takes all three fields into the record, and the date field holds none.
  await fillFields(page, { approver: 'Cy Four' });
  seen = await stamps(page);
  assert.equal(seen.selected, 'Stamp 1 — date needed');
});

// Four stamps on one page: stamp 1 selected, apart from the others; stamp 3 lies over stamp 2.
const layered = [
  record(1, 500, 20, 300, { values: { until: '2025-01-01', approver: 'Ann Selected', authorized: '2024-01-01' } }),
  record(1, 40, 400, 300, { values: { until: '2025-02-02', approver: 'Bo Under', authorized: '2024-02-02' } }),
  record(1, 150, 450, 340, { values: { until: '2025-03-03', approver: 'Cy Over The Other One', authorized: '2024-03-03' } }),
  record(1, 480, 820, 250, { values: { until: '2025-04-04', approver: 'Di', authorized: '2024-04-04' } }),
];

// Keeps each record's full-size artwork, as the selected stamp shows it, in `window.artworks`.
async function keepArtworks(page, count) {
  for (let index = 0; index < count; index += 1) {
    await page.selectOption('#selection', String(index));
    await page.evaluate((at) => {
      const copy = document.createElement('canvas');
      copy.width = 1997;
      copy.height = 788;
      copy.getContext('2d').drawImage(document.getElementById('stampCanvas'), 0, 0);
      (window.artworks ??= [])[at] = copy;
    }, index);
  }
}

// Compares the layer, in each record's rectangle, with the record's artwork scaled there, the
// stamps composed in list order; and counts the layer's ink in each rectangle.
const compareLayer = (page, records) => page.evaluate((placed) => {
  const layer = document.getElementById('placedStampLayer');
  const scale = layer.width / parseFloat(layer.style.width);
  const expected = document.createElement('canvas');
  expected.width = layer.width;
  expected.height = layer.height;
  const ctx = expected.getContext('2d');
  ctx.imageSmoothingQuality = 'high';
  const rect = ({ x, y, w }) => {
    const width = Math.round(w * scale);
    return [Math.round(x * scale), Math.round(y * scale), width, Math.round((width * 788) / 1997)];
  };
  for (const { index, drawn, ...r } of placed) if (drawn) ctx.drawImage(window.artworks[index], ...rect(r));
  const got = layer.getContext('2d');
  return placed.map((r) => {
    const want = ctx.getImageData(...rect(r)).data;
    const have = got.getImageData(...rect(r)).data;
    let difference = 0;
    let ink = 0;
    let wantInk = 0;
    for (let i = 3; i < want.length; i += 4) {
      difference += Math.abs(want[i] - have[i]);
      ink += have[i];
      wantInk += want[i];
    }
    const n = want.length / 4;
    return { scale, difference: difference / n, ink: ink / n, wantInk: wantInk / n };
  });
}, records);

test('placed stamps are drawn in one layer under their buttons, each where its record says, at the shown zoom', async (t) => {
  const page = await openPdf(t, await withRecords(await makePdf(), layered));
  await keepArtworks(page, layered.length);
  await page.selectOption('#selection', '0');
  const placed = layered.map((r, index) => ({ ...r, index, drawn: index !== 0 }));

  // The buttons hold no pixels of their own; the layer holds them all, and memory follows the
  // sheet, not the number of stamps.
  assert.equal(await page.locator('.placed-stamp canvas').count(), 0);

  for (const zoom of ['100', '150', '65']) {
    await page.locator('#zoom').selectOption(zoom);
    await page.waitForFunction((factor) => {
      const layer = document.getElementById('placedStampLayer');
      return Math.abs(layer.width / parseFloat(layer.style.width) - factor) < 1e-3;
    }, Number(zoom) / 100);
    const rects = await compareLayer(page, placed);
    // The selected stamp is not in the layer; each other one is where its record says, at its size.
    assert.equal(rects[0].ink, 0, `${zoom}: the selected stamp drawn in the layer`);
    for (const [i, seen] of rects.entries()) {
      if (i === 0) continue;
      // Text rasterised small differs from text scaled down at its edges; a missing or misplaced
      // stamp would differ by far more than a fifth of all the ink.
      assert.ok(seen.difference < seen.wantInk / 5, `${zoom}, stamp ${i + 1}: ink ${seen.ink} of ${seen.wantInk}, difference ${seen.difference}`);
    }
    // The layer is its pixel size on the screen: one layer pixel a device pixel.
    const shown = await page.evaluate(() => {
      const layer = document.getElementById('placedStampLayer');
      return layer.getBoundingClientRect().width * devicePixelRatio / layer.width;
    });
    assert.ok(Math.abs(shown - 1) < 0.01, `${zoom}: layer shown at ${shown} of its size`);
  }
});

test('a click where stamps overlap selects the topmost, and a selected or removed stamp leaves the layer', async (t) => {
  const page = await openPdf(t, await withRecords(await makePdf(), layered));
  await keepArtworks(page, layered.length);
  await page.selectOption('#selection', '0');
  await page.locator('#zoom').selectOption('100');

  // A point inside both stamp 2 and stamp 3: the later one takes the click.
  const box = await page.getByRole('button', { name: 'Edit stamp 3' }).boundingBox();
  await page.mouse.click(box.x + 20, box.y + 20);
  let seen = await stamps(page);
  assert.equal(seen.selected, 'Stamp 3 — 2025-03-03');
  assert.deepEqual(seen.placed, ['Edit stamp 1', 'Edit stamp 2', 'Edit stamp 4']);
  let rects = await compareLayer(page, layered.map((r, index) => ({ ...r, index, drawn: index !== 2 })));
  assert.ok(rects[0].ink > 0, 'stamp 1, no longer selected, is drawn');
  // Stamp 3's rectangle shows only what of stamp 2 lies under it.
  assert.ok(rects[2].difference < rects[2].wantInk / 5 + 1, `stamp 3: ${JSON.stringify(rects[2])}`);

  // Removing stamp 3 selects stamp 1 (the first of the page): neither is in the layer any more.
  await page.click('#remove');
  seen = await stamps(page);
  assert.deepEqual(seen.placed, ['Edit stamp 2', 'Edit stamp 3']);
  await page.evaluate(() => window.artworks.splice(2, 1));
  const kept = [layered[0], layered[1], layered[3]];
  rects = await compareLayer(page, kept.map((r, index) => ({ ...r, index, drawn: index !== 0 })));
  assert.equal(rects[0].ink, 0);
  for (const seenRect of rects.slice(1)) assert.ok(seenRect.difference < seenRect.wantInk / 5);
  // Where stamp 3 was, only stamp 2's part under it is left.
  const where = await compareLayer(page, [{ ...layered[2], index: 1, drawn: false }, { ...layered[1], index: 1, drawn: true }]);
  assert.ok(where[0].difference < where[0].wantInk / 5 + 1, JSON.stringify(where[0]));

  // Only the two changed rectangles were drawn again; a whole drawing, after a zoom there and
  // back, gives the very same pixels. The million alpha values are kept and compared in the page.
  await page.evaluate(() => {
    window.layerAlpha = () => {
      const layer = document.getElementById('placedStampLayer');
      return layer.getContext('2d').getImageData(0, 0, layer.width, layer.height).data.filter((_, i) => i % 4 === 3);
    };
    window.updatedLayer = window.layerAlpha();
  });
  for (const [zoom, width] of [['150', 1332], ['100', 888]]) {
    await page.locator('#zoom').selectOption(zoom);
    await page.waitForFunction((w) => document.getElementById('placedStampLayer').width === w, width);
  }
  const differing = await page.evaluate(() => {
    const whole = window.layerAlpha();
    const updated = window.updatedLayer;
    if (whole.length !== updated.length) return `${updated.length} values, then ${whole.length}`;
    return whole.findIndex((value, i) => value !== updated[i]);
  });
  assert.equal(differing, -1, 'the updated layer differs from the layer drawn whole');
});
