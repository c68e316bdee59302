// Editing stamps as a user does: the selection list and the placed stamps of the shown page,
// numbering over the whole document, adding, removing, and the form feeding the records.
import '../support/polyfills.mjs';
import test from 'node:test';
import assert from 'node:assert/strict';
import { makePdf } from '../support/browser.mjs';
import { stampPdf, record } from '../records/support.mjs';
import { openAppWithPdf as openPdf, fillFields } from './workspace-flow.mjs';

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
  const matchesTrimmed = await page.evaluate(() => {
    const reference = document.createElement('canvas');
    reference.width = 1997;
    reference.height = 788;
    const ctx = reference.getContext('2d');
    ctx.fillStyle = '#0c429e';
    ctx.font = '700 105px Arial';
    ctx.fillText('Jane Doe', 600, 590);
    const rect = [595, 512, 740, 85];
    const want = ctx.getImageData(...rect).data;
    const got = document.getElementById('stampCanvas').getContext('2d').getImageData(...rect).data;
    return want.every((value, i) => i % 4 !== 3 || value === got[i]);
  });
  assert.equal(matchesTrimmed, true);
  assert.equal(await page.locator('#approver').inputValue(), '  Jane Doe  ');
  // A copy carries the record's values; selecting the original fills the form from its record.
  await page.click('#add');
  await page.selectOption('#selection', '0');
  assert.equal(await page.locator('#approver').inputValue(), 'Jane Doe');
});

test('a stamp stored beyond the page is drawn there, and clamped once selected', async (t) => {
  const bytes = await stampPdf(await makePdf(), [record(1, 5000, 5000, 300), record(1, 800, 10, 300)]);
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
  const page = await openPdf(t, await stampPdf(await makePdf(), [stored]));

  let seen = await stamps(page);
  assert.equal(seen.selected, 'Stamp 1 — 2024-13-45');
  assert.deepEqual(seen.fields, ['', 'Cy Three', '2024-12-01']);

  // Editing the name takes all three fields into the record, and the date field holds none.
  await fillFields(page, { approver: 'Cy Four' });
  seen = await stamps(page);
  assert.equal(seen.selected, 'Stamp 1 — date needed');
});

test('placed stamps are drawn at the size they are shown, redrawn at a new zoom, and look like the artwork', async (t) => {
  // Two stamps with the same values and width: the selected one shows the full-size artwork,
  // the placed one its own drawing at its shown size.
  const page = await openPdf(t, await stampPdf(await makePdf(), [record(1, 20, 30, 300), record(1, 40, 500, 300)]));
  const placed = () => page.evaluate(() => {
    const canvas = document.querySelector('.placed-stamp canvas');
    return { width: canvas.width, height: canvas.height, shown: canvas.getBoundingClientRect().width };
  });
  await page.locator('#zoom').selectOption('100');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.deepEqual(await placed(), { width: 300, height: 118, shown: 300 });

  for (const [zoom, width] of [['150', 450], ['65', 195]]) {
    await page.locator('#zoom').selectOption(zoom);
    await page.waitForFunction((w) => document.querySelector('.placed-stamp canvas').width === w, width);
    const seen = await placed();
    assert.equal(seen.height, Math.round((width * 788) / 1997), zoom);
    assert.ok(Math.abs(seen.shown - width) < 1, `${zoom}: shown ${seen.shown} px wide`);
  }

  // The placed drawing against the full-size artwork of the same values scaled to its size:
  // the same picture, up to the smoothing of the scaling.
  await page.locator('#zoom').selectOption('100');
  await page.waitForFunction(() => document.querySelector('.placed-stamp canvas').width === 300);
  const difference = await page.evaluate(() => {
    const small = document.querySelector('.placed-stamp canvas');
    const scaled = document.createElement('canvas');
    scaled.width = small.width;
    scaled.height = small.height;
    const ctx = scaled.getContext('2d');
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(document.getElementById('stampCanvas'), 0, 0, small.width, small.height);
    const want = ctx.getImageData(0, 0, small.width, small.height).data;
    const got = small.getContext('2d').getImageData(0, 0, small.width, small.height).data;
    let sum = 0;
    let alpha = 0;
    for (let i = 3; i < want.length; i += 4) {
      sum += Math.abs(want[i] - got[i]);
      alpha += want[i];
    }
    return { mean: sum / (want.length / 4), alpha: alpha / (want.length / 4) };
  });
  // Text rasterised small differs from text scaled down at its edges; a missing or misplaced
  // part would differ by far more than a fifth of all the ink.
  assert.ok(difference.mean < difference.alpha / 5, `mean alpha ${difference.alpha}, mean difference ${difference.mean}`);
});
