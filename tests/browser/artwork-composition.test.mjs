// The stamp image composed from the template and the form's entries, checked by its pixels.
// Before any document is open the hidden stamp canvas already shows the form's values.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from '../support/browser.mjs';
import layout from '../../frontend/src/stamp-layout.json' with { type: 'json' };

const { width: WIDTH, height: HEIGHT, textSlots: slots } = layout;
const INK_RGB = [1, 3, 5].map((at) => parseInt(layout.ink.slice(at, at + 2), 16));

async function openWithoutDocument(t) {
  const app = await openApp();
  t.after(() => app.close());
  await app.page.click('#startupDismiss');
  await app.page.waitForFunction((width) => document.getElementById('stampCanvas').width === width, WIDTH);
  return app;
}

async function fillForm(page, { until, approver, authorized }) {
  await page.fill('#until', until);
  await page.fill('#approver', approver);
  await page.fill('#authorized', authorized);
  // The stamp's picture follows the fields at the next frame.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// Compares the alpha of the stamp canvas inside `rect` with the text drawn alone on a blank
// canvas in bold Arial at `size`: equal pixels mean the text was drawn at that size and place.
function textDiffers(page, { text, size, x, y, rect }) {
  return page.evaluate(({ text, size, x, y, rect, layout, inkRgb }) => {
    const reference = document.createElement('canvas');
    reference.width = layout.width;
    reference.height = layout.height;
    const ctx = reference.getContext('2d');
    ctx.fillStyle = layout.ink;
    ctx.font = `700 ${size}px Arial`;
    ctx.fillText(text, x, y);
    const want = ctx.getImageData(...rect).data;
    const got = document.getElementById('stampCanvas').getContext('2d').getImageData(...rect).data;
    let differing = 0;
    let ink = 0;
    let offColour = 0;
    for (let i = 0; i < want.length; i += 4) {
      if (want[i + 3] !== got[i + 3]) differing += 1;
      if (want[i + 3] > 0) ink += 1;
      if (got[i + 3] === 255 && (got[i] !== inkRgb[0] || got[i + 1] !== inkRgb[1] || got[i + 2] !== inkRgb[2])) offColour += 1;
    }
    return { differing, ink, offColour };
  }, { text, size, x, y, rect, layout, inkRgb: INK_RGB });
}

test('the fitted texts stand at their sizes on their lines', async (t) => {
  const app = await openWithoutDocument(t);
  const { page } = app;
  await fillForm(page, { until: '2024-03-15', approver: 'A'.repeat(70), authorized: '2024-03-15' });

  // Each rectangle holds the text's line above the printed rule and nothing of the template.
  const at = ({ x, y }) => ({ x, y });
  const cases = [
    { name: 'extension date keeps its start size', text: '03/15/2024', size: slots.until.startPx, ...at(slots.until), rect: [680, 310, 835, 84] },
    { name: 'authorization date shrinks to 63 px, 64 px is 320.3 wide', text: '03/15/2024', size: 63, ...at(slots.authorized), rect: [1560, 520, 335, 74] },
    { name: '70-letter name bottoms out at 16 px', text: 'A'.repeat(70), size: layout.minFontPx, ...at(slots.approver), rect: [595, 560, 770, 37] },
  ];
  for (const { name, ...drawn } of cases) {
    const { differing, ink, offColour } = await textDiffers(page, drawn);
    assert.ok(ink > 1000, `${name}: reference drew ink`);
    assert.equal(differing, 0, name);
    assert.equal(offColour, 0, `${name}: drawn in #0c429e`);
    // One size larger must not match, or the comparison proves nothing.
    const larger = await textDiffers(page, { ...drawn, size: drawn.size + 1 });
    assert.ok(larger.differing > 0, `${name}: a size larger differs`);
  }

  // At 16 px the name is drawn in full, past the end of its line.
  const pastLine = await page.evaluate((lineEnd) => {
    const data = document.getElementById('stampCanvas').getContext('2d').getImageData(lineEnd + 2, 575, 35, 16).data;
    return data.filter((_, i) => i % 4 === 3 && data[i] > 0).length;
  }, layout.elements.approverLine.right);
  assert.ok(pastLine > 0, 'the name runs past its line');

});

test('a name gets the largest size from 105 px down at which it stays within its 725 px line', async (t) => {
  const app = await openWithoutDocument(t);
  const { page } = app;
  // Lengths that fit at once, shrink a little, shrink far, and reach the 16 px floor; the same
  // name again, after others, is drawn at the same size.
  const names = ['Jo', 'Approver number 17', 'Wilhelmina Oyelaran-Castellanos', 'Ann Lee Ann Lee Ann Lee Ann Lee Ann Lee Ann Lee',
    'W'.repeat(60), 'Approver number 17'];
  for (const name of names) {
    await fillForm(page, { until: '', approver: name, authorized: '' });
    const size = await page.evaluate((text) => {
      const ctx = document.createElement('canvas').getContext('2d');
      let px = 105;
      ctx.font = `700 ${px}px Arial`;
      while (ctx.measureText(text).width > 725 && px > 16) {
        px -= 1;
        ctx.font = `700 ${px}px Arial`;
      }
      return px;
    }, name);
    const drawn = { text: name, x: 600, y: 590, rect: [595, 512, 770, 85] };
    const { differing, ink } = await textDiffers(page, { ...drawn, size });
    assert.ok(ink > 100, `${name}: reference drew ink`);
    assert.equal(differing, 0, `${name} at ${size} px`);
  }
});

test('with empty entries the artwork is the template without hints and with the statement stretched', async (t) => {
  const app = await openWithoutDocument(t);
  const { page } = app;
  await fillForm(page, { until: '', approver: '', authorized: '' });

  const result = await page.evaluate(async (layout) => {
    const { width, height } = layout;
    const template = new Image();
    template.src = 'assets/stamp.png';
    await template.decode();
    const plain = document.createElement('canvas');
    plain.width = width;
    plain.height = height;
    const plainCtx = plain.getContext('2d');
    plainCtx.drawImage(template, 0, 0);
    const tpl = plainCtx.getImageData(0, 0, width, height).data;
    // The statement area must hold the template's statement strip stretched, and nothing else.
    const strip = document.createElement('canvas');
    strip.width = width;
    strip.height = height;
    strip.getContext('2d').drawImage(template, ...layout.statementSource, ...layout.statementTarget);
    const stretched = strip.getContext('2d').getImageData(0, 0, width, height).data;
    const art = document.getElementById('stampCanvas').getContext('2d').getImageData(0, 0, width, height).data;
    const alpha = (data, x, y) => data[(y * width + x) * 4 + 3];
    const inside = ([x, y, w, h], px, py) => px >= x && px < x + w && py >= y && py < y + h;
    const hints = [layout.clearedRects.untilHint, layout.clearedRects.authorizedHint];
    const statement = layout.clearedRects.statement;

    let changedElsewhere = 0;
    let hintInkInTemplate = 0;
    let hintInkLeft = 0;
    let statementLeft = Infinity;
    let statementRight = -Infinity;
    let statementDiffering = 0;
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        const i = (y * width + x) * 4;
        if (hints.some((r) => inside(r, x, y))) {
          if (tpl[i + 3] > 0) hintInkInTemplate += 1;
          if (art[i + 3] > 0) hintInkLeft += 1;
        } else if (inside(statement, x, y)) {
          if (art[i + 3] !== stretched[i + 3]) statementDiffering += 1;
          if (alpha(art, x, y) > 0) {
            statementLeft = Math.min(statementLeft, x);
            statementRight = Math.max(statementRight, x);
          }
        } else if (art[i + 3] !== tpl[i + 3]) {
          changedElsewhere += 1;
        }
      }
    }
    return { changedElsewhere, hintInkInTemplate, hintInkLeft, statementLeft, statementRight, statementDiffering };
  }, layout);

  assert.equal(result.changedElsewhere, 0, 'outside the cleared areas the template shows unchanged');
  assert.ok(result.hintInkInTemplate > 0, 'the template has format hints to remove');
  assert.equal(result.hintInkLeft, 0, 'both format hints are gone');
  assert.equal(result.statementDiffering, 0, 'the statement area holds only the stretched statement');
  // The statement ends at column 1504 in the template; stretched by 1750/1390 it reaches about 1861.
  assert.ok(result.statementLeft >= 125 && result.statementLeft <= 145, `statement starts at ${result.statementLeft}`);
  assert.ok(result.statementRight >= 1840 && result.statementRight < 1875, `statement ends at ${result.statementRight}`);
});
