// The page-state module and its helpers, imported as a module into the real page.
import test from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { openApp, dismissStartupDialog } from '../support/browser.mjs';

const statePath = fileURLToPath(new URL('../../frontend/src/state.js', import.meta.url));

// Serves the module from the page's own origin, so the page's policy admits it as it does app.js.
async function openWithStateModule(pagePath = 'index.html') {
  const bundle = await build({ entryPoints: [statePath], bundle: true, format: 'esm', write: false, logLevel: 'silent' });
  const app = await openApp({ load: false });
  const moduleUrl = new URL('state-under-test.js', app.baseUrl).href;
  await app.page.route(moduleUrl, (route) => route.fulfill({
    status: 200,
    contentType: 'text/javascript',
    body: bundle.outputFiles[0].text,
  }));
  await app.page.goto(new URL(pagePath, app.baseUrl).href);
  await dismissStartupDialog(app.page);
  return { app, moduleUrl };
}

test('the session starts as a page without a document and every reset returns to it', async () => {
  const { app, moduleUrl } = await openWithStateModule();
  try {
    const seen = await app.page.evaluate(async (url) => {
      const { session, run } = await import(url);
      // Copied, so a later change of the session cannot show in an earlier look at it.
      const members = () => JSON.parse(JSON.stringify(session));
      const initial = members();
      const runBefore = { ...run };

      // A document as an open leaves it, with a loading task that records its destroy.
      const destroyed = [];
      const open = (failDestroy) => {
        Object.assign(session, {
          workingBytes: new Uint8Array([1]), previewDocument: {}, shownPage: 3, pageViewport: {},
          selectedStampIndex: 0, openFileName: 'a.pdf', savedSnapshot: '[]',
          dragState: { pointerId: 1 },
          documentLoadTask: { destroy: async () => { destroyed.push(failDestroy ? 'failed' : 'ok'); if (failDestroy) throw new Error('stuck'); } },
        });
        session.stampRecords.push({ page: 3 });
        return session.stampRecords;
      };

      const records = open(false);
      await session.close();
      const afterClose = members();
      const freshList = session.stampRecords !== records && records.length === 1;

      open(true);
      const failure = await session.close().then(() => null, (error) => error.message);
      const keptOnFailure = session.openFileName === 'a.pdf' && session.previewDocument !== null;
      session.reset();
      const afterReset = members();

      run.zoomFactor = 2;
      session.reset();
      return { initial, afterClose, afterReset, freshList, failure, keptOnFailure, destroyed, runBefore, zoom: run.zoomFactor };
    }, moduleUrl);

    const empty = {
      workingBytes: null, previewDocument: null, documentLoadTask: null, shownPage: 1, pageViewport: null,
      stampRecords: [], selectedStampIndex: -1, openFileName: '', savedSnapshot: '', dragState: null,
    };
    assert.deepEqual(seen.initial, empty);
    assert.deepEqual(seen.afterClose, empty);
    assert.ok(seen.freshList, 'a reset gives a new list, so no record of one document reaches the next');
    assert.equal(seen.failure, 'stuck');
    assert.ok(seen.keptOnFailure, 'a destroy that fails leaves the document as it was');
    assert.deepEqual(seen.afterReset, empty);
    assert.deepEqual(seen.destroyed, ['ok', 'failed']);
    // The run's values are no part of a document: before any open the zoom is 1, and a reset keeps it.
    assert.equal(seen.runBefore.zoomFactor, 1);
    assert.equal(seen.runBefore.isBusy, false);
    assert.equal(seen.zoom, 2);
  } finally {
    await app.close();
  }
});

test('assetUrl gives absolute URLs under the page\'s origin and keeps a folder\'s final "/"', async () => {
  const { app, moduleUrl } = await openWithStateModule('index.html?from=test#top');
  try {
    const urls = await app.page.evaluate(async (url) => {
      const { assetUrl } = await import(url);
      return ['cmaps/', 'standard_fonts/', 'wasm/', 'assets/stamp.png', 'pdf.worker.min.mjs'].map(assetUrl);
    }, moduleUrl);
    assert.deepEqual(urls, ['cmaps/', 'standard_fonts/', 'wasm/', 'assets/stamp.png', 'pdf.worker.min.mjs']
      .map((path) => new URL(path, app.baseUrl).href));
  } finally {
    await app.close();
  }
});

test('showStatus and byId: the status line takes text as plain text, markup included', async () => {
  const { app, moduleUrl } = await openWithStateModule();
  try {
    const seen = await app.page.evaluate(async (url) => {
      const { showStatus, byId } = await import(url);
      const results = [];
      for (const text of ['Could not open PDF: <img src=x onerror="window.injected=1">.pdf', 'Opening a&b.pdf…', '']) {
        showStatus(text);
        results.push([byId('status').textContent, byId('status').childElementCount]);
      }
      return { results, missing: byId('noSuchElement'), injected: window.injected ?? null };
    }, moduleUrl);
    assert.deepEqual(seen.results, [
      ['Could not open PDF: <img src=x onerror="window.injected=1">.pdf', 0],
      ['Opening a&b.pdf…', 0],
      ['', 0],
    ]);
    assert.equal(seen.missing, null);
    assert.equal(seen.injected, null);
  } finally {
    await app.close();
  }
});

test('runBusy serialises waiting actions and always clears the busy flag', async () => {
  const { app, moduleUrl } = await openWithStateModule();
  try {
    const seen = await app.page.evaluate(async (url) => {
      const { run, runBusy } = await import(url);
      const log = [];
      const refresh = () => log.push(`refresh busy=${run.isBusy}`);

      let release;
      const first = runBusy(refresh, async () => {
        log.push(`action busy=${run.isBusy}`);
        await new Promise((resolve) => { release = resolve; });
        return 'opened';
      });
      // A second action while the first waits does nothing at all.
      const second = await runBusy(refresh, async () => log.push('second action ran'));
      release();
      const firstResult = await first;
      const afterSuccess = [...log];

      log.length = 0;
      const failure = await runBusy(refresh, async () => { throw new Error('broken file'); })
        .then(() => 'no failure', (error) => error.message);
      return { afterSuccess, firstResult, second, failure, afterFailure: [...log], busy: run.isBusy };
    }, moduleUrl);
    assert.deepEqual(seen.afterSuccess, ['refresh busy=true', 'action busy=true', 'refresh busy=false']);
    assert.equal(seen.firstResult, 'opened');
    assert.equal(seen.second, undefined);
    assert.equal(seen.failure, 'broken file');
    assert.deepEqual(seen.afterFailure, ['refresh busy=true', 'refresh busy=false']);
    assert.equal(seen.busy, false);
  } finally {
    await app.close();
  }
});
