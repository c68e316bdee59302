// Bridge round trips from the page in a real window to the host and back. The page is driven
// through velm-inkwarden-testdriver: the editor's own start-up plus WebKit's script evaluation on
// a line protocol; the editor binary has no such door.
import test from 'node:test';
import assert from 'node:assert/strict';
import { startHost } from './support/host.mjs';
import { keyTrapProbe, looksLikeKey } from './bridge-key-traps.mjs';

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Calls invoke in the page and reports how it settled, so refusals can be compared as values.
const call = (host, command, payload = '{}', headers = '{}') =>
  host.evaluate(`
    try {
      return { ok: await window.__VELM_BRIDGE__.invoke(${JSON.stringify(command)}, ${payload}, { headers: ${headers} }) };
    } catch (error) {
      return { error };
    }`);

const writeHeaders = JSON.stringify({ path: encodeURIComponent('/tmp/velm-not-chosen.pdf'), options: 'undefined' });

// The same answers whichever channel carries them.
const roundTrips = [
  ['plugin:app|name', '{}', '{}', { ok: 'VELM Inkwarden' }],
  ['plugin:app|version', '{}', '{}', { ok: '0.3.1' }],
  ['plugin:window|title', '{}', '{}', { ok: 'VELM Inkwarden' }],
  ['plugin:window|inner_size', '{}', '{}', { ok: { width: 1360, height: 900 } }],
  ['plugin:window|scale_factor', '{}', '{}', { ok: 1 }],
  ['plugin:window|is_maximized', '{}', '{}', { ok: false }],
  // Window main starts shown, focused and resizable.
  ['plugin:window|is_visible', '{}', '{}', { ok: true }],
  ['plugin:window|is_focused', '{}', '{}', { ok: true }],
  ['plugin:window|is_resizable', '{}', '{}', { ok: true }],
  ['saveDialog', '{}', '{}', { error: 'Command saveDialog not found' }],
  ['plugin:window|set_title', '{ title: "x" }', '{}', { error: 'Command plugin:window|set_title not allowed by ACL' }],
  ['plugin:tray|new', '{}', '{}', { error: 'plugin tray not found' }],
  ['plugin:app|bundle_type', '{}', '{}', { error: 'Command bundle_type not found' }],
  // The write's own checks show how each payload travelled: bytes arrive as bytes (and then meet
  // the allow-list), a list with a non-byte stays JSON, and an object is no body for a file.
  ['plugin:fs|write_file', 'new Uint8Array([37, 80, 68, 70])', writeHeaders, { error: 'forbidden path: /tmp/velm-not-chosen.pdf' }],
  ['plugin:fs|write_file', 'new Uint16Array([1, 2]).buffer', writeHeaders, { error: 'forbidden path: /tmp/velm-not-chosen.pdf' }],
  ['plugin:fs|write_file', '[1, 2, 3]', writeHeaders, { error: 'forbidden path: /tmp/velm-not-chosen.pdf' }],
  ['plugin:fs|write_file', '[1, 300]', writeHeaders, { error: 'invalid byte in the data to write: 300' }],
  ['plugin:fs|write_file', '{ data: 1 }', writeHeaders, { error: 'unexpected invoke body' }],
];

const bridgeFetches = (host) => host.events.filter((event) => event.event === 'bridge-fetch').length;

// A header value that fetch cannot send keeps a request from reaching the host on the scheme;
// the bridge sends that request over the message channel instead.
const unfetchable = (headers) => JSON.stringify({ ...JSON.parse(headers), 'x-note': '\u20ac' });

test('bridge requests travel over the scheme, and only one whose fetch failed over the message channel', { timeout: 90000 }, async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  await host.waitForEvent('load-finished');

  for (const [command, payload, headers, expected] of roundTrips) {
    assert.deepEqual(await call(host, command, payload, headers), expected, `${command} ${payload}`);
  }
  assert.equal(bridgeFetches(host), roundTrips.length);

  // The same answers over the channel; each call after one whose fetch failed tries the scheme again.
  for (const [command, payload, headers, expected] of roundTrips) {
    assert.deepEqual(await call(host, command, payload, unfetchable(headers)), expected, `${command} ${payload} (message channel)`);
    const fetched = bridgeFetches(host);
    assert.deepEqual(await call(host, command, payload, headers), expected, `${command} ${payload} (after the channel)`);
    await pause(100);
    assert.equal(bridgeFetches(host), fetched + 1, `${command} ${payload} went over the scheme again`);
  }
  await pause(300);
  assert.equal(bridgeFetches(host), 2 * roundTrips.length);
  assert.equal(host.stderr, '');
});

test('a request with the wrong key is refused at once, runs nothing and learns nothing', { timeout: 90000 }, async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  await host.waitForEvent('load-finished');
  const wrongKey = 'wRoNgKeY0123456789ab';

  const outcome = await host.evaluate(`
    const settled = (promise) => promise.then(() => 'answered', (error) => 'refused: ' + error.message);
    const overScheme = settled(fetch('velm-ipc://localhost/' + encodeURIComponent('plugin:app|name'), {
      method: 'POST', body: '{}',
      headers: { 'Content-Type': 'application/json', 'Velm-Invoke-Key': ${JSON.stringify(wrongKey)} },
    }));
    const overChannel = (key) => settled(window.webkit.messageHandlers.velmBridge.postMessage(JSON.stringify({
      command: 'plugin:app|name', key, headers: [], payload: {},
    })));
    const waited = new Promise((resolve) => setTimeout(() => resolve('pending'), 10000));
    return [
      await Promise.race([overScheme, waited]),
      await Promise.race([overChannel(${JSON.stringify(wrongKey)}), waited]),
      // Whatever the key, the same refusal: nothing in it depends on the right one.
      await Promise.race([overChannel(${JSON.stringify(wrongKey.slice(0, 19))}), waited]),
      await Promise.race([overChannel(undefined), waited]),
    ];`);
  assert.equal(outcome.length, 4);
  assert.match(outcome[0], /^refused: /);
  assert.deepEqual(outcome.slice(1), Array(3).fill('refused: bridge request refused'));

  const notes = host.stderr.trim().split('\n');
  assert.equal(notes.length, 4);
  for (const note of notes) assert.match(note, /plugin:app\|name ignored: its invoke key does not match/);
  assert.ok(!host.stderr.includes(wrongKey.slice(0, 19)));
  // No page script can announce a request to the web process's filter.
  assert.equal(await host.evaluate('return typeof window.velmBridgeAnnounce;'), 'undefined');
  // The bridge itself still works.
  assert.deepEqual(await call(host, 'plugin:app|identifier'), { ok: 'com.velm.inkwarden' });
});

test('setters and getters on Object.prototype never see the key, on either channel', { timeout: 90000 }, async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  await host.waitForEvent('load-finished');
  const { answers, seen } = await host.evaluate(keyTrapProbe(true));
  assert.deepEqual(answers, ['VELM Inkwarden', 'VELM Inkwarden']);
  assert.ok(seen.includes('trap check'), 'the traps are set');
  assert.deepEqual(seen.filter(looksLikeKey), []);
});

test('a malformed message on the channel is refused and the host keeps running', { timeout: 90000 }, async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  await host.waitForEvent('load-finished');

  const refusals = await host.evaluate(`
    const post = (message) => window.webkit.messageHandlers.velmBridge.postMessage(message)
      .then(() => 'answered', (error) => error.message);
    return [
      await post('not json'),
      await post(JSON.stringify([1, 2])),
      await post(JSON.stringify({ command: 5, key: 'x', payload: {} })),
      await post(JSON.stringify({ command: 'plugin:app|name', key: ['x'], payload: {} })),
      await post({ command: 'plugin:app|name' }),
    ];`);
  assert.deepEqual(refusals, Array(5).fill('malformed bridge message'));

  // 100,000 levels of nesting (200 KB), as any frame's script could post them without the key.
  const deep = await host.evaluate(`
    const deep = '['.repeat(100000) + ']'.repeat(100000);
    const post = (message) => window.webkit.messageHandlers.velmBridge.postMessage(message)
      .then(() => 'answered', (error) => error.message);
    return [
      await post('{"command":"plugin:app|name","key":"x","payload":' + deep + '}'),
      await post('{"command":"plugin:app|name","key":"x","headers":' + deep + '}'),
    ];`);
  // The key comes first, and what follows it is never read.
  assert.deepEqual(deep, Array(2).fill('bridge request refused'));
  // Nested that deep before the key, it is no message.
  assert.equal(await host.evaluate(`
    const deep = '['.repeat(100000) + ']'.repeat(100000);
    return await window.webkit.messageHandlers.velmBridge.postMessage('{"headers":' + deep + ',"key":"x"}')
      .then(() => 'answered', (error) => error.message);`), 'malformed bridge message');
  assert.deepEqual(await call(host, 'plugin:app|name'), { ok: 'VELM Inkwarden' });
  assert.equal(host.stderr.trim().split('\n').length, 2);
});

test('the page stays on the local origin, under its policy, and can start blob workers', { timeout: 90000 }, async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  await host.waitForEvent('load-finished');

  await host.evaluate(`location.href = 'file:///etc/hostname'; return null;`);
  await pause(500);
  assert.equal(await host.evaluate('return location.href'), 'velm://localhost/index.html');
  assert.equal(await host.evaluate(`return window.open('velm://localhost/index.html') === null`), true);

  // The policy travels with the page: text is never evaluated as script.
  assert.equal(await host.evaluate(`try { eval('1'); return 'evaluated'; } catch (error) { return error.name; }`), 'EvalError');

  // The renderer runs its parser in a worker started from a blob URL.
  const fromWorker = await host.evaluate(`
    const url = URL.createObjectURL(new Blob(['postMessage(6 * 7)'], { type: 'text/javascript' }));
    const worker = new Worker(url);
    return await new Promise((resolve, reject) => {
      worker.onmessage = (event) => resolve(event.data);
      worker.onerror = (event) => reject(new Error(event.message));
    });`);
  assert.equal(fromWorker, 42);
});
