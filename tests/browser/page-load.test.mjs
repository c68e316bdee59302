// The page as served: its policy, its controls and the state a user first meets.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { openApp, dismissStartupDialog, fileChooserFrom } from '../support/browser.mjs';

// The ids the page's script looks up by name.
function scriptIds() {
  const folder = new URL('../../frontend/src/', import.meta.url);
  const source = readdirSync(folder).filter((name) => name.endsWith('.js'))
    .map((name) => readFileSync(new URL(name, folder), 'utf8')).join('\n');
  return [...new Set([...source.matchAll(/(?:byId|getElementById)\('([A-Za-z]+)'\)/g)].map((m) => m[1]))];
}

// The served policy as the browser enforces it: the page loads without a violation, and what
// would let a crafted file or text run code or load from elsewhere is refused.
test('the browser runs the page under its policy and refuses what the policy forbids', async (t) => {
  const app = await openApp();
  try {
    assert.equal(await app.page.title(), 'VELM Inkwarden');
    assert.deepEqual(app.errors, []);
    const refused = [
      ['an inline script', 'script-src', () => {
        const inline = document.createElement('script');
        inline.textContent = 'window.ran = "inline script";';
        document.body.append(inline);
      }],
      ['an inline event handler', 'script-src', () => {
        const image = document.createElement('img');
        image.setAttribute('onerror', 'window.ran = "handler"');
        image.src = 'data:,';
        document.body.append(image);
      }],
      // A script of the page's own origin that calls eval, as a compromised dependency might.
      ['eval', 'script-src', (probe) => {
        const script = document.createElement('script');
        script.src = probe;
        document.body.append(script);
      }],
      ['a script from another origin', 'script-src', () => {
        const script = document.createElement('script');
        script.src = 'https://198.51.100.7/x.js';
        document.body.append(script);
      }],
      ['an image from another origin', 'img-src', () => {
        const image = new Image();
        image.src = 'https://198.51.100.7/pixel.png';
        document.body.append(image);
      }],
      ['a frame of another page', 'frame-src', () => {
        const frame = document.createElement('iframe');
        frame.src = 'https://198.51.100.7/';
        document.body.append(frame);
      }],
    ];
    const probe = new URL('policy-probe.js', app.baseUrl).href;
    await app.page.route(probe, (route) => route.fulfill({
      contentType: 'text/javascript',
      body: 'try { eval(\'window.ran = "eval"\'); } catch { window.evalRefused = true; }',
    }));
    for (const [what, directive, action] of refused) {
      await t.test(what, async () => {
        app.errors.length = 0;
        await app.page.evaluate(action, probe);
        // The harness must notice what the policy refuses, or the load above proves nothing.
        await expectReported(app, new RegExp(`security policy violation: ${directive}`));
        assert.equal(await app.page.evaluate(() => window.ran), undefined);
      });
    }
    app.errors.length = 0;
  } finally {
    await app.close();
  }
});

async function expectReported(app, pattern) {
  for (let attempt = 0; attempt < 50 && !app.errors.some((e) => pattern.test(e)); attempt += 1) {
    await app.page.waitForTimeout(20);
  }
  assert.ok(app.errors.some((e) => pattern.test(e)), `expected ${pattern} among ${JSON.stringify(app.errors)}`);
}

test('the markup gives every control its name, its limits and the first focus', async () => {
  const app = await openApp();
  try {
    const { page } = app;
    // The start-up dialog is named by its title, described by its text, and takes the focus.
    const dialog = page.getByRole('dialog', { name: 'Open PDF' });
    assert.ok(await dialog.isVisible());
    assert.equal(await dialog.evaluate((el) => el.ariaDescription ?? document.getElementById(el.getAttribute('aria-describedby')).textContent),
      'Choose a PDF to add or edit stamps.');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Choose PDF');
    const chooser = await fileChooserFrom(page, () => page.keyboard.press('Enter'));
    assert.equal(await chooser.element().evaluate((input) => input.accept), 'application/pdf,.pdf');
    await dismissStartupDialog(page);

    assert.equal(await page.getByRole('status').filter({ hasText: 'Open a PDF to begin.' }).count(), 1);
    const approver = page.getByLabel('Approved by');
    assert.equal(await approver.getAttribute('placeholder'), 'Authorized staff member');
    await approver.focus();
    await page.keyboard.type('A'.repeat(75));
    assert.equal(await approver.inputValue(), 'A'.repeat(70), 'a name is at most 70 characters');

    for (const label of ['Extended until', 'Authorization date']) {
      const field = page.getByLabel(label);
      await field.fill('');
      assert.equal(await field.evaluate((el) => el.validity.valueMissing), true, `${label} is required`);
      await field.fill('2025-01-31');
      assert.equal(await field.inputValue(), '2025-01-31');
      assert.equal(await field.evaluate((el) => { el.value = 'next week'; return el.value; }), '', `${label} takes only a date`);
    }

    const size = page.getByLabel('Stamp size');
    const sizes = await size.evaluate((el) => [0, 9999].map((wanted) => { el.value = wanted; return el.value; }));
    assert.deepEqual(sizes, ['220', '540'], 'the stamp is 220 to 540 px wide');

    // Every element the script looks up is there, once.
    const ids = await page.evaluate(() => [...document.querySelectorAll('[id]')].map((el) => el.id));
    assert.equal(new Set(ids).size, ids.length, 'ids are unique');
    assert.deepEqual(scriptIds().filter((id) => !ids.includes(id)), []);
  } finally {
    await app.close();
  }
});

test('the page icons are served as PNG images of their sizes', async () => {
  const app = await openApp();
  try {
    const sizes = await app.page.evaluate(async () => Promise.all(['icon32.png', 'icon128.png'].map(async (name) => {
      const response = await fetch(`assets/icons/${name}`);
      const type = response.headers.get('content-type');
      // A missing file comes back as the page itself, typed text/html.
      if (type !== 'image/png') return `${name} ${type}`;
      const bitmap = await createImageBitmap(await response.blob());
      return `${name} ${type} ${bitmap.width}x${bitmap.height}`;
    })));
    assert.deepEqual(sizes, ['icon32.png image/png 32x32', 'icon128.png image/png 128x128']);
    assert.equal(await app.page.locator('.product-mark img').evaluate((img) => img.naturalWidth), 128);
  } finally {
    await app.close();
  }
});

test('a user first meets a page without a document', async () => {
  const app = await openApp();
  try {
    const { page } = app;
    await dismissStartupDialog(page);
    const state = await page.evaluate(() => {
      const byId = (id) => document.getElementById(id);
      const shown = (id) => byId(id).getClientRects().length > 0;
      return {
        disabled: ['closeDocument', 'selection', 'add', 'remove', 'save'].filter((id) => !byId(id).disabled),
        enabled: ['pdf', 'until', 'approver', 'authorized'].filter((id) => byId(id).disabled),
        shown: ['logout', 'sheet', 'startupPdf', 'emptyState'].filter(shown),
        texts: ['status', 'pages', 'documentName', 'stampCount', 'pageInfo', 'widthValue'].map((id) => byId(id).textContent),
        nameTitle: byId('documentName').title,
        selection: [...byId('selection').options].map((o) => o.text),
        slider: [byId('width').value, byId('width').min, byId('width').max, byId('width').step],
        helpOpen: document.querySelector('details.help').open,
        zoom: [...byId('zoom').options].map((o) => `${o.text}${o.selected ? ' selected' : ''}`),
        // Placed stamps go in before the stamp being edited, which stays the sheet's last child.
        sheetLast: byId('sheet').lastElementChild.id,
      };
    });
    assert.deepEqual(state.disabled, [], 'these start disabled');
    assert.deepEqual(state.enabled, [], 'these start enabled');
    assert.deepEqual(state.shown, ['emptyState'], 'only the empty panel of these is shown');
    assert.deepEqual(state.texts, ['Open a PDF to begin.', 'No PDF', 'No document open', '', '', '380 px']);
    assert.equal(state.nameTitle, 'No document open');
    assert.deepEqual(state.selection, ['No stamp selected']);
    assert.deepEqual(state.slider, ['380', '220', '540', '']);
    assert.equal(state.helpOpen, false);
    assert.deepEqual(state.zoom, ['Fit width selected', '65%', '80%', '100%', '125%', '150%']);
    assert.equal(state.sheetLast, 'stamp');

    // The help opens on a click of its summary and shows its text.
    await page.click('details.help summary');
    assert.ok(await page.getByText('Approval must be verified separately.').isVisible());
  } finally {
    await app.close();
  }
});

test('"Log out" is never shown, at any window width', async () => {
  const app = await openApp();
  try {
    for (const width of [1360, 700, 450]) {
      await app.page.setViewportSize({ width, height: 800 });
      assert.equal(await app.page.locator('#logout').isVisible(), false, `at ${width} px`);
    }
  } finally {
    await app.close();
  }
});

test('a click anywhere on the header\'s "Open PDF" label opens the file picker', async () => {
  const app = await openApp();
  try {
    const { page } = app;
    await dismissStartupDialog(page);
    const label = page.locator('label.open-file');
    const box = await label.boundingBox();
    // The invisible input covers the whole label inside its border; the pointer reaches the
    // label, whose click opens the input's picker (over the input, WebKit would show the
    // input's own tooltip).
    const covered = await page.evaluate(() => {
      const label = document.querySelector('label.open-file');
      const input = document.getElementById('pdf').getBoundingClientRect();
      const inner = label.getBoundingClientRect();
      const border = parseFloat(getComputedStyle(label).borderLeftWidth);
      return [input.width, input.height].map(Math.round).join('x') === [inner.width - 2 * border, inner.height - 2 * border].map(Math.round).join('x');
    });
    assert.equal(covered, true);
    for (const position of [{ x: 4, y: 4 }, { x: box.width - 4, y: box.height - 4 }, { x: box.width / 2, y: box.height / 2 }]) {
      const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('label')?.className, [box.x + position.x, box.y + position.y]);
      assert.equal(hit, 'open-file', `at ${position.x},${position.y}`);
      const chooser = await fileChooserFrom(page, () => label.click({ position }), { timeout: 5000 });
      assert.equal(await chooser.element().evaluate((input) => input.id), 'pdf');
    }
  } finally {
    await app.close();
  }
});
