// The style sheet as a user meets it: layout by window size and the looks the script relies on.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openApp, dismissStartupDialog } from '../support/browser.mjs';

const rgb = (hex) => {
  const n = Number.parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
};

// Shows the sheet as the script does with a document open, with a page canvas of the given size.
async function showSheet(page, width, height) {
  await page.evaluate(([w, h]) => {
    const canvas = document.getElementById('pdfCanvas');
    canvas.width = w;
    canvas.height = h;
    canvas.style.width = `${w}px`;
    canvas.style.height = `${h}px`;
    document.getElementById('emptyState').hidden = true;
    document.getElementById('sheet').hidden = false;
  }, [width, height]);
}

test('layout by window width: columns, viewport padding, the jump link and page scrolling', async () => {
  const app = await openApp();
  const cases = [
    { width: 1360, columns: 2, padding: '32px', jump: false },
    { width: 901, columns: 2, padding: '32px', jump: false },
    { width: 900, columns: 2, padding: '23px', jump: false },
    { width: 701, columns: 2, padding: '23px', jump: false },
    { width: 700, columns: 1, padding: '18px', jump: true },
    { width: 450, columns: 1, padding: '18px', jump: true },
  ];
  try {
    for (const expected of cases) {
      await app.page.setViewportSize({ width: expected.width, height: 700 });
      const seen = await app.page.evaluate(() => {
        const aside = document.querySelector('aside').getBoundingClientRect();
        const workspace = document.getElementById('documentWorkspace').getBoundingClientRect();
        const viewport = getComputedStyle(document.getElementById('viewport'));
        const side = aside.right <= workspace.left + 0.5 && Math.abs(aside.top - workspace.top) < 0.5;
        const stacked = aside.bottom <= workspace.top + 0.5 && Math.abs(aside.left - workspace.left) < 0.5;
        return {
          columns: side ? 2 : stacked ? 1 : 0,
          sidebar: aside.width,
          padding: [viewport.paddingLeft, viewport.paddingRight],
          jump: getComputedStyle(document.querySelector('.preview-jump')).display !== 'none',
          pageScrolls: document.scrollingElement.scrollHeight > innerHeight,
        };
      });
      const at = `at ${expected.width} px`;
      assert.equal(seen.columns, expected.columns, at);
      assert.deepEqual(seen.padding, [expected.padding, expected.padding], at);
      assert.equal(seen.jump, expected.jump, at);
      // Two columns keep the window still and scroll each column alone; one column scrolls the page.
      assert.equal(seen.pageScrolls, expected.columns === 1, at);
      if (expected.columns === 2) assert.equal(seen.sidebar, 300, at);
    }
  } finally {
    await app.close();
  }
});

test('the jump link in one column brings the workspace into view, 8 px below the window\'s top', async () => {
  const app = await openApp({ width: 450, height: 500 });
  try {
    const { page } = app;
    await dismissStartupDialog(page);
    await page.click('.preview-jump');
    const top = await page.locator('#documentWorkspace').evaluate((el) => el.getBoundingClientRect().top);
    assert.ok(Math.abs(top - 8) < 1, `workspace top at ${top}`);
  } finally {
    await app.close();
  }
});

test('the save panel stays at the window\'s bottom edge while the one-column sidebar runs below it', async () => {
  const app = await openApp({ width: 450, height: 600 });
  try {
    await dismissStartupDialog(app.page);
    const panel = () => app.page.locator('.save-panel').evaluate((el) => ({
      bottom: el.getBoundingClientRect().bottom,
      z: getComputedStyle(el).zIndex,
      covers: document.elementFromPoint(40, innerHeight - 5)?.closest('.save-panel') !== null,
    }));
    const before = await panel();
    assert.deepEqual(before, { bottom: 600, z: '2', covers: true });
    await app.page.evaluate(() => scrollTo(0, document.scrollingElement.scrollHeight));
    assert.ok((await panel()).bottom < 600, 'in its own place once the sidebar ends above the edge');
  } finally {
    await app.close();
  }
});

test('disabled "Add stamp" and "Remove" keep their light background and take the disabled colours', async () => {
  const app = await openApp();
  try {
    const looks = await app.page.evaluate(() => ['add', 'remove'].flatMap((id) => {
      const button = document.getElementById(id);
      const look = () => {
        const style = getComputedStyle(button);
        return [id, button.disabled, style.backgroundColor, style.color, style.borderTopColor, style.cursor].join(' ');
      };
      button.disabled = true;
      const disabled = look();
      button.disabled = false;
      const enabled = look();
      button.disabled = true;
      return [disabled, enabled];
    }));
    const ink = rgb('#152923');
    assert.deepEqual(looks, [
      `add true ${rgb('#f7faf1')} ${rgb('#93a198')} ${rgb('#dce4db')} not-allowed`,
      `add false ${rgb('#f7faf1')} ${ink} ${rgb('#c9d7cd')} pointer`,
      `remove true ${rgb('#f7faf1')} ${rgb('#93a198')} ${rgb('#dce4db')} not-allowed`,
      `remove false ${rgb('#f7faf1')} ${ink} ${rgb('#c9d7cd')} pointer`,
    ]);
  } finally {
    await app.close();
  }
});

test('the stamp count line takes no space while empty and a line of its own once it has text', async () => {
  const app = await openApp();
  try {
    const measure = () => app.page.evaluate(() => {
      const count = document.getElementById('stampCount');
      const group = document.querySelector('.selection-group').getBoundingClientRect();
      const select = document.getElementById('selection').getBoundingClientRect();
      return { height: count.getBoundingClientRect().height, below: group.bottom - select.bottom };
    });
    assert.deepEqual(await measure(), { height: 0, below: 0 });
    await app.page.evaluate(() => { document.getElementById('stampCount').textContent = '2 stamps · click a stamp to edit'; });
    const filled = await measure();
    assert.ok(filled.height > 10, `count line ${filled.height} px high`);
    assert.equal(filled.below, filled.height + 7);
    await app.page.evaluate(() => { document.getElementById('stampCount').textContent = ''; });
    assert.deepEqual(await measure(), { height: 0, below: 0 });
  } finally {
    await app.close();
  }
});

test('stamps take their height from their width alone, and their canvases pass the pointer on', async () => {
  const app = await openApp();
  try {
    const { page } = app;
    await dismissStartupDialog(page);
    await showSheet(page, 2400, 1200);
    const seen = await page.evaluate(() => {
      const sheet = document.getElementById('sheet');
      const stamp = document.getElementById('stamp');
      stamp.hidden = false;
      const placed = document.createElement('button');
      placed.type = 'button';
      placed.className = 'placed-stamp';
      sheet.insertBefore(placed, stamp);
      const heights = [];
      for (const [element, width] of [[stamp, 1997], [stamp, 220], [placed, 1997], [placed, 40]]) {
        element.style.width = `${width}px`;
        heights.push(element.getBoundingClientRect().height);
      }
      placed.style.left = '0px';
      placed.style.top = '0px';
      const centre = (el) => {
        const r = el.getBoundingClientRect();
        return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      };
      return {
        heights,
        stampHit: centre(stamp).id,
        placedHit: centre(placed).className,
        canvasFills: stamp.firstElementChild.getBoundingClientRect().height === stamp.getBoundingClientRect().height,
        placedLook: (({ borderTopWidth, paddingTop, backgroundColor }) => [borderTopWidth, paddingTop, backgroundColor])(getComputedStyle(placed)),
      };
    });
    const expected = [1997, 220, 1997, 40].map((w) => (w * 788) / 1997);
    seen.heights.forEach((h, i) => assert.ok(Math.abs(h - expected[i]) < 0.05, `height ${h}, expected ${expected[i]}`));
    assert.equal(seen.stampHit, 'stamp');
    assert.equal(seen.placedHit, 'placed-stamp');
    assert.equal(seen.canvasFills, true);
    assert.deepEqual(seen.placedLook, ['0px', '0px', 'rgba(0, 0, 0, 0)']);
  } finally {
    await app.close();
  }
});

test('the hidden attribute always removes the sheet, the stamp, the empty panel and the header buttons', async () => {
  const app = await openApp();
  try {
    await showSheet(app.page, 600, 800);
    const seen = await app.page.evaluate(() => ['sheet', 'stamp', 'emptyState', 'closeDocument', 'logout'].map((id) => {
      const element = document.getElementById(id);
      element.hidden = false;
      const shown = element.getClientRects().length > 0;
      element.hidden = true;
      const gone = element.getClientRects().length === 0;
      if (id === 'stamp') element.hidden = false;
      if (id === 'sheet') element.hidden = false;
      return `${id} ${shown} ${gone}`;
    }));
    assert.deepEqual(seen, ['sheet true true', 'stamp true true', 'emptyState true true', 'closeDocument true true', 'logout true true']);
  } finally {
    await app.close();
  }
});

test('a sheet narrower than the viewport is centred; a wider one scrolls from its left edge', async () => {
  const app = await openApp();
  try {
    for (const [width, centred] of [[300, true], [3000, false]]) {
      await showSheet(app.page, width, 400);
      const seen = await app.page.evaluate(() => {
        const viewport = document.getElementById('viewport');
        viewport.scrollLeft = 0;
        const box = viewport.getBoundingClientRect();
        const sheet = document.getElementById('sheet').getBoundingClientRect();
        return {
          offset: sheet.left - box.left - viewport.clientLeft,
          centreGap: (sheet.left + sheet.right) / 2 - (box.left + viewport.clientLeft + viewport.clientWidth / 2),
          scrolls: viewport.scrollWidth > viewport.clientWidth,
        };
      });
      if (centred) {
        assert.ok(Math.abs(seen.centreGap) < 1, `off centre by ${seen.centreGap}`);
        assert.equal(seen.scrolls, false);
      } else {
        assert.equal(seen.offset, 32, 'left edge reachable at the padding');
        assert.equal(seen.scrolls, true);
      }
    }
  } finally {
    await app.close();
  }
});

test('a long file name stays on one line in the toolbar and wraps in the status line', async () => {
  const app = await openApp();
  try {
    const name = `${'Quarterly_supplier_approval_register_'.repeat(8)}final.pdf`;
    const seen = await app.page.evaluate((text) => {
      const title = document.getElementById('documentName');
      const status = document.getElementById('status');
      const oneLine = title.getBoundingClientRect().height;
      title.textContent = text;
      status.textContent = `Opening ${text}…`;
      const titleStyle = getComputedStyle(title);
      return {
        titleCut: title.scrollWidth > title.clientWidth,
        titleOneLine: title.getBoundingClientRect().height === oneLine,
        ellipsis: titleStyle.textOverflow,
        toolbarHeight: document.querySelector('.document-toolbar').getBoundingClientRect().height,
        statusOverflows: status.scrollWidth > status.clientWidth,
        statusHeight: status.getBoundingClientRect().height,
        panelWidth: document.querySelector('.save-panel').scrollWidth <= document.querySelector('.save-panel').clientWidth,
      };
    }, name);
    assert.equal(seen.titleCut, true);
    assert.equal(seen.titleOneLine, true);
    assert.equal(seen.ellipsis, 'ellipsis');
    assert.equal(seen.toolbarHeight, 66);
    assert.equal(seen.statusOverflows, false);
    assert.ok(seen.statusHeight > 3 * 17, `status ${seen.statusHeight} px high`);
    assert.equal(seen.panelWidth, true);
  } finally {
    await app.close();
  }
});

test('dialog paddings follow the window size, the low-window rule winning over the narrow one', async () => {
  const app = await openApp();
  const cases = [
    // width, height, start-up padding, start-up title, its text's gap, confirm padding, confirm title
    [1360, 900, '31px', '28px', '26px', '27px', '22px'],
    [701, 900, '31px', '28px', '26px', '27px', '22px'],
    [700, 900, '27px', '26px', '26px', '27px', '22px'],
    [451, 900, '27px', '26px', '26px', '27px', '22px'],
    [450, 900, '27px', '26px', '26px', '23px', '21px'],
    [1360, 561, '31px', '28px', '26px', '27px', '22px'],
    [1360, 560, '23px', '28px', '19px', '27px', '22px'],
    [700, 560, '23px', '26px', '19px', '27px', '22px'],
  ];
  try {
    await app.page.evaluate(() => {
      const dialog = document.createElement('dialog');
      dialog.className = 'confirm-dialog';
      dialog.innerHTML = '<div class="confirm-dialog-content"><h2>Discard changes?</h2><p>Text</p>'
        + '<div class="confirm-dialog-actions"><button type="button">Cancel</button>'
        + '<button type="button" class="confirm-dialog-proceed">Discard</button></div></div>';
      document.body.append(dialog);
    });
    for (const [width, height, ...expected] of cases) {
      await app.page.setViewportSize({ width, height });
      const seen = await app.page.evaluate(() => {
        const css = (selector) => getComputedStyle(document.querySelector(selector));
        return [
          css('.open-dialog-content').paddingTop,
          css('#openDialogTitle').fontSize,
          css('#openDialogDescription').marginBottom,
          css('.confirm-dialog-content').paddingTop,
          css('.confirm-dialog h2').fontSize,
        ];
      });
      assert.deepEqual(seen, expected, `at ${width} × ${height}`);
    }
  } finally {
    await app.close();
  }
});

test('the style sheet keys nothing on data-state, animates nothing, and reduced motion overrides any motion', async () => {
  const app = await openApp();
  try {
    const { page } = app;
    const rules = await page.evaluate(() => {
      const found = { dataState: [], motion: [] };
      const walk = (list, inReducedMotion) => {
        for (const rule of list) {
          if (rule.cssRules) walk(rule.cssRules, inReducedMotion || /prefers-reduced-motion/.test(rule.conditionText ?? ''));
          if (!rule.selectorText) continue;
          if (/data-state/.test(rule.selectorText)) found.dataState.push(rule.selectorText);
          for (const name of ['animation-name', 'transition-property', 'transition-duration', 'animation-duration']) {
            const value = rule.style.getPropertyValue(name);
            if (value && !inReducedMotion) found.motion.push(`${rule.selectorText} ${name}: ${value}`);
          }
        }
      };
      walk([...document.styleSheets].find((sheet) => sheet.href?.endsWith('/style.css')).cssRules, false);
      return found;
    });
    assert.deepEqual(rules, { dataState: [], motion: [] });

    // An element that asks for motion of its own gets none once the user asks for reduced motion.
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const moving = await page.evaluate(() => {
      const box = document.createElement('div');
      box.style.cssText = 'transition: opacity 2s; animation: spin 2s infinite; scroll-behavior: smooth';
      document.body.append(box);
      const style = getComputedStyle(box);
      const seen = [style.transitionProperty, style.animationName, style.scrollBehavior];
      box.remove();
      return seen;
    });
    assert.deepEqual(moving, ['none', 'none', 'auto']);
  } finally {
    await app.close();
  }
});

// The darkest pixel in the left three fifths of an element as the screen shows it (the right
// end of a date field holds the calendar button), as [r, g, b].
async function darkestPixel(page, selector) {
  const box = await page.locator(selector).boundingBox();
  const png = await page.screenshot({ clip: { x: box.x + 2, y: box.y + 2, width: box.width * 0.6, height: box.height - 4 } });
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(image, 0, 0);
    const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    let darkest = [255, 255, 255];
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] + data[i + 1] + data[i + 2] < darkest[0] + darkest[1] + darkest[2]) darkest = [data[i], data[i + 1], data[i + 2]];
    }
    return darkest;
  }, png.toString('base64'));
}

test('an empty date field looks empty: its format in the placeholders\' colour, a real date in the ink', async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await dismissStartupDialog(page);
    // Typing a whole date gives the ink, clearing it the placeholders' colour again.
    const placeholder = [0x83, 0x90, 0x86];
    const looksLike = (pixel, colour) => pixel.every((value, i) => Math.abs(value - colour[i]) <= 24);
    const looks = async () => ({ until: await darkestPixel(page, '#until'), authorized: await darkestPixel(page, '#authorized') });
    let seen = await looks();
    assert.ok(looksLike(seen.until, placeholder), `empty date drawn in ${seen.until}`);
    assert.ok(seen.authorized.every((value) => value < 80), `real date drawn in ${seen.authorized}`);
    // Read unfocused: the focused part of a date field is drawn on the selection colour.
    await page.locator('#until').fill('2027-01-31');
    await page.locator('#until').blur();
    seen = await looks();
    assert.ok(seen.until.every((value) => value < 80), `typed date drawn in ${seen.until}`);
    await page.locator('#until').fill('');
    await page.locator('#until').blur();
    seen = await looks();
    assert.ok(looksLike(seen.until, placeholder), `cleared date drawn in ${seen.until}`);
  } finally {
    await app.close();
  }
});
