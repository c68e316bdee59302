// The page as served: its policy, its markup as loaded and the state a user first meets.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openApp, dismissStartupDialog } from '../support/browser.mjs';

test('the page loads under the served policy without a violation, and a violation would be caught', async () => {
  const app = await openApp();
  try {
    const response = await app.page.request.get(new URL('index.html', app.baseUrl).href);
    const policy = response.headers()['content-security-policy'] ?? '';
    const scriptSources = policy.split(';').map((d) => d.trim().split(' ')).find(([name]) => name === 'script-src');
    assert.ok(scriptSources?.includes("'self'"), `script-src in ${policy}`);
    assert.ok(!scriptSources.includes("'unsafe-inline'") && !scriptSources.includes("'unsafe-eval'"));
    assert.equal(await app.page.title(), 'VELM Inkwarden');
    assert.deepEqual(app.errors, []);

    // The harness must notice what the policy refuses, or the check above proves nothing.
    await app.page.evaluate(() => {
      const inline = document.createElement('script');
      inline.textContent = 'window.ranInline = true;';
      document.body.append(inline);
    });
    await expectReported(app, /security policy violation: script-src/);
    assert.equal(await app.page.evaluate(() => window.ranInline), undefined);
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

test('the served markup: head order, module script last, nothing inline, every id the script needs', async () => {
  const app = await openApp();
  try {
    const markup = await app.page.evaluate(async () => {
      const text = await (await fetch('index.html')).text();
      const doc = new DOMParser().parseFromString(text, 'text/html');
      const head = [...doc.head.children].map((el) => [
        el.tagName.toLowerCase(),
        ...['charset', 'name', 'content', 'rel', 'href', 'type', 'sizes'].map((a) => el.getAttribute(a)).filter((v) => v !== null),
        ...(el.tagName === 'TITLE' ? [el.textContent] : []),
      ].join(' '));
      const last = doc.body.lastElementChild;
      // Only the parser's whitespace may follow the script; no element and no text.
      const afterLast = [];
      for (let node = last.nextSibling; node; node = node.nextSibling) {
        if (node.nodeType !== Node.TEXT_NODE || node.textContent.trim() !== '') afterLast.push(node.nodeName);
      }
      return {
        lang: doc.documentElement.lang,
        head,
        last: `${last.tagName.toLowerCase()} ${last.type} ${last.getAttribute('src')}`,
        afterLast,
        inline: [
          ...[...doc.querySelectorAll('script:not([src]), style, meta[http-equiv]')].map((el) => el.outerHTML),
          ...[...doc.querySelectorAll('*')].flatMap((el) => el.getAttributeNames().filter((n) => n.startsWith('on'))),
        ],
        ids: [...doc.querySelectorAll('[id]')].map((el) => el.id),
        untypedButtons: [...doc.querySelectorAll('button:not([type="button"])')].map((el) => el.id),
        sheetChildren: [...doc.getElementById('sheet').childNodes].map((n) => n.id ?? n.nodeName),
      };
    });
    assert.equal(markup.lang, 'en');
    assert.deepEqual(markup.head, [
      'meta utf-8',
      'meta viewport width=device-width,initial-scale=1',
      'meta color-scheme light',
      'title VELM Inkwarden',
      'link icon assets/icons/icon32.png image/png 32x32',
      'link stylesheet style.css',
    ]);
    assert.equal(markup.last, 'script module app.js');
    assert.deepEqual(markup.afterLast, []);
    assert.deepEqual(markup.inline, []);
    assert.deepEqual(markup.untypedButtons, []);
    // Placed stamps go in before #stamp, which must stay the sheet's last child.
    assert.deepEqual(markup.sheetChildren, ['pdfCanvas', 'stamp']);
    const needed = [
      'pdf', 'closeDocument', 'logout', 'selection', 'stampCount', 'until', 'approver', 'authorized',
      'width', 'widthValue', 'add', 'remove', 'save', 'status', 'documentName', 'prev', 'next', 'pages',
      'pageInfo', 'zoom', 'viewport', 'sheet', 'pdfCanvas', 'stamp', 'stampCanvas', 'emptyState',
      'openEmpty', 'openDialog', 'startupOpen', 'startupPdf', 'startupDismiss', 'documentWorkspace',
      'openDialogTitle', 'openDialogDescription',
    ];
    assert.deepEqual(needed.filter((id) => !markup.ids.includes(id)), []);
    assert.equal(new Set(markup.ids).size, markup.ids.length, 'ids are unique');
  } finally {
    await app.close();
  }
});

test('the served markup holds the page as loaded, before its script runs', async () => {
  const app = await openApp();
  try {
    const loaded = await app.page.evaluate(async () => {
      const doc = new DOMParser().parseFromString(await (await fetch('index.html')).text(), 'text/html');
      const attributes = (selector, names) => [selector, ...names.map((name) => {
        const value = doc.querySelector(selector)?.getAttribute(name);
        return value === null || value === undefined ? `no ${name}` : `${name}=${value}`;
      })].join(' ');
      return {
        disabled: [...doc.querySelectorAll('[disabled]')].map((el) => el.id),
        hidden: [...doc.querySelectorAll('[hidden]')].map((el) => el.id),
        texts: ['status', 'pages', 'documentName', 'stampCount', 'pageInfo', 'widthValue']
          .map((id) => doc.getElementById(id).textContent),
        helpOpen: doc.querySelector('details.help').hasAttribute('open'),
        zoom: [...doc.getElementById('zoom').options].map((o) => `${o.value} ${o.text}${o.defaultSelected ? ' selected' : ''}`),
        attributes: [
          attributes('#pdf', ['type', 'accept']),
          attributes('#startupPdf', ['type', 'accept']),
          attributes('#until', ['type', 'required']),
          attributes('#approver', ['type', 'maxlength', 'placeholder', 'required']),
          attributes('#authorized', ['type', 'required']),
          attributes('#width', ['type', 'min', 'max', 'value', 'step']),
          attributes('#widthValue', ['for']),
          attributes('#stamp', ['tabindex', 'role', 'aria-label']),
          attributes('#documentWorkspace', ['tabindex', 'aria-label']),
          attributes('.preview-jump', ['href']),
          attributes('#status', ['role', 'aria-live']),
          attributes('#openDialog', ['aria-labelledby', 'aria-describedby']),
          attributes('#startupOpen', ['class', 'autofocus']),
        ],
      };
    });
    assert.deepEqual(loaded.disabled, ['closeDocument', 'selection', 'add', 'remove', 'save']);
    assert.deepEqual(loaded.hidden, ['logout', 'sheet', 'startupPdf']);
    assert.deepEqual(loaded.texts, ['Open a PDF to begin.', 'No PDF', 'No document open', '', '', '380 px']);
    assert.equal(loaded.helpOpen, false);
    assert.deepEqual(loaded.zoom, ['fit Fit width selected', '65 65%', '80 80%', '100 100%', '125 125%', '150 150%']);
    assert.deepEqual(loaded.attributes, [
      '#pdf type=file accept=application/pdf,.pdf',
      '#startupPdf type=file accept=application/pdf,.pdf',
      '#until type=date required=',
      '#approver type=text maxlength=70 placeholder=Authorized staff member required=',
      '#authorized type=date required=',
      '#width type=range min=220 max=540 value=380 no step',
      '#widthValue for=width',
      '#stamp tabindex=0 role=img aria-label=Drag stamp to position; arrow keys move stamp',
      '#documentWorkspace tabindex=-1 aria-label=PDF preview',
      '.preview-jump href=#documentWorkspace',
      '#status role=status aria-live=polite',
      '#openDialog aria-labelledby=openDialogTitle aria-describedby=openDialogDescription',
      '#startupOpen class=primary autofocus=',
    ]);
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
        zoom: byId('zoom').value,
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
    assert.equal(state.zoom, 'fit');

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
    for (const position of [{ x: 4, y: 4 }, { x: box.width - 4, y: box.height - 4 }, { x: box.width / 2, y: box.height / 2 }]) {
      // The invisible input itself lies under the pointer, not just the label's text.
      const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.id, [box.x + position.x, box.y + position.y]);
      assert.equal(hit, 'pdf', `at ${position.x},${position.y}`);
      const [chooser] = await Promise.all([page.waitForEvent('filechooser', { timeout: 5000 }), label.click({ position })]);
      assert.equal(await chooser.element().evaluate((input) => input.id), 'pdf');
    }
  } finally {
    await app.close();
  }
});
