import test from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { openApp } from '../support/browser.mjs';

// The adapter module itself, served from the page's origin so that the page can import it.
const adapterSource = await readFile(new URL('../../frontend/src/desktop.js', import.meta.url));

test('the worker URL is cached only after a fetch that succeeded', async () => {
  const app = await openApp();
  const { page } = app;
  await page.route('**/adapter/desktop.js', (route) => route.fulfill({ contentType: 'text/javascript', body: adapterSource }));
  // No answer at all, two refusals, then the script.
  const answers = ['abort', 404, 500, 200];
  let fetches = 0;
  await page.route('**/adapter/worker.mjs', (route) => {
    fetches += 1;
    const status = answers.shift() ?? 418;
    if (status === 'abort') return route.abort('connectionrefused');
    return route.fulfill({ status, contentType: 'text/javascript', body: 'postMessage("worker ready");' });
  });

  const results = await page.evaluate(async () => {
    const { loadWorkerUrl } = await import('/adapter/desktop.js');
    const attempt = () => loadWorkerUrl(new URL('/adapter/worker.mjs', location.href).href)
      .then((url) => ({ url }), (error) => ({ error: error.message }));
    const calls = [await attempt(), await attempt(), await attempt(), await attempt(), await attempt()];
    // The blob URL must be good for what it is made for: starting a module worker.
    const worker = new Worker(calls[3].url, { type: 'module' });
    const message = await new Promise((resolve) => { worker.onmessage = (event) => resolve(event.data); });
    worker.terminate();
    return { calls, message };
  });
  const [unanswered, notFound, serverError, fetched, cached] = results.calls;
  // The fetch's own failure, passed on unchanged.
  assert.deepEqual(unanswered, { error: 'Failed to fetch' });
  assert.deepEqual(notFound, { error: 'Could not load the bundled PDF worker.' });
  assert.deepEqual(serverError, { error: 'Could not load the bundled PDF worker.' });
  assert.match(fetched.url, /^blob:/);
  assert.deepEqual(cached, fetched);
  assert.equal(fetches, 4);
  assert.equal(results.message, 'worker ready');
  app.errors.length = 0;
  await app.close();
});
