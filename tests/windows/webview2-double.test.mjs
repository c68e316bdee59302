// The Windows host's web view layer under wine, against the double of the WebView2 runtime: the
// test build of the executable starts as the product does (its entry, applicationMain, the window
// and the runtime query) and the double records what the host set up and raises the web view's
// events as the runtime would.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import path from 'node:path';
import { checkHostAnswersOver } from '../support/host-answers.mjs';
import { fetchSettles, missingForWine, pageOrigin, repoRoot, startDoubleHost, winePath } from './support/double-host.mjs';

const missing = await missingForWine();
const distDir = path.join(repoRoot, 'desktop-dist');
const dist = (file) => readFileSync(path.join(distDir, file));
const realPdf = path.join(repoRoot, '../shared/realworld/pdfium-annotation_stamp_with_ap.pdf');

// The page's script-src: the configured sources, then the SHA-256 of every script of the table
// in the order of their keys.
function expectedScriptSources() {
  const scripts = [];
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (/\.m?js$/.test(entry.name)) scripts.push(`/${path.relative(distDir, full).split(path.sep).join('/')}`);
    }
  };
  walk(distDir);
  scripts.sort();
  const hashes = scripts.map((key) => `'sha256-${createHash('sha256').update(dist(key.slice(1))).digest('base64')}'`);
  return ["'self'", "'wasm-unsafe-eval'", ...hashes].join(' ');
}

// The road of one save over `invoke`: the system's save dialog (wine's), answered with `answer`
// as a user types it, then the write of a real PDF to the path it returned; resolves with that path.
async function saveThrough(host, invoke, answer) {
  const asked = invoke('plugin:dialog|save', {
    options: { title: 'Save stamped PDF', defaultPath: 'scan.pdf', filters: [{ name: 'PDF document', extensions: ['pdf'] }] },
  });
  const dialog = await host.ask('answerSaveDialog', { path: winePath(answer) });
  assert.equal(dialog.title, 'Save stamped PDF');
  const chosen = await asked;
  const bytes = readFileSync(realPdf);
  const written = await invoke('plugin:fs|write_file', new Uint8Array(bytes), {
    headers: [['path', encodeURIComponent(chosen.ok)], ['options', 'undefined']],
  });
  assert.equal(written.error, undefined);
  assert.equal(written.ok, null);
  return chosen.ok;
}

const directives = (policy) => new Map(policy.split('; ').map((directive) => {
  const [name, ...sources] = directive.split(' ');
  return [name, sources.join(' ')];
}));

test('the Windows web view against the double of its runtime', { skip: missing ?? false, timeout: 240000 }, async (t) => {
  const host = await startDoubleHost();
  t.after(() => host.stop());
  const state = await host.running();
  const key = await host.invokeKey();

  await t.test('reaches running with the environment, settings and scripts of window main', async () => {
    assert.equal(state.environmentCreated, true);
    assert.equal(state.browserFolder, null);
    assert.match(state.userDataFolder, /^C:\\users\\[^\\]+\\AppData\\Local\\com\.velm\.inkwarden$/i);
    assert.match(state.targetVersion, /^\d+\.\d+\.\d+\.\d+$/);
    assert.deepEqual(state.schemes, [
      { name: 'velm-ipc', treatAsSecure: true, hasAuthorityComponent: true, allowedOrigins: [pageOrigin] },
    ]);
    assert.deepEqual(state.filters.map(({ uri }) => uri), [`${pageOrigin}/*`, 'velm-ipc://localhost/*']);
    assert.deepEqual(state.navigations, [`${pageOrigin}/index.html`]);
    assert.equal(state.settings.zoomControlEnabled, false);
    assert.equal(state.settings.scriptEnabled, true);
    // Dev tools and context menus stay as the runtime has them.
    assert.equal(state.settings.devToolsEnabled, true);
    assert.equal(state.settings.defaultContextMenusEnabled, true);
    // The bridge script, then the dialog service's; the key stands in the bridge script only.
    assert.equal(state.scripts.length, 2);
    assert.match(key, /^[0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]{20}$/);
    assert.ok(state.scripts[0].includes('__VELM_BRIDGE__'));
    assert.ok(state.scripts[1].includes('plugin:dialog|message'));
    assert.ok(!state.scripts[1].includes(key));
    assert.ok(!host.stderr.includes(key));
  });

  await t.test('fills the client area and follows its size', async () => {
    assert.deepEqual(state.bounds, state.client);
    await host.ask('resize', { width: 1000, height: 700 });
    const resized = await host.state();
    assert.deepEqual(resized.bounds, resized.client);
    assert.notDeepEqual(resized.bounds, state.bounds);
  });

  await t.test('serves the local origin from the asset table', async () => {
    const page = await host.request(`${pageOrigin}/index.html`);
    assert.equal(page.deferred, true);
    assert.equal(page.status, 200);
    assert.equal(page.headers.get('content-type'), 'text/html');
    assert.equal(page.headers.get('access-control-allow-origin'), pageOrigin);
    assert.deepEqual(page.body, dist('index.html'));
    const policy = directives(page.headers.get('content-security-policy'));
    assert.equal(policy.get('script-src'), expectedScriptSources());
    assert.equal(policy.get('connect-src'), `'self' velm-ipc: velm-ipc://localhost http: ${pageOrigin}`);

    // [path, type, file that answers]
    const cases = [
      ['/app.js', 'text/javascript', 'app.js'],
      ['/wasm/openjpeg.wasm', 'application/wasm', 'wasm/openjpeg.wasm'],
      ['/assets/stamp.png?v=2', 'image/png', 'assets/stamp.png'],
      // A path that names no file is answered with the page.
      ['/cmaps/Nonexistent.bcmap', 'text/html', 'index.html'],
    ];
    for (const [sent, type, file] of cases) {
      const answer = await host.request(`${pageOrigin}${sent}`);
      assert.equal(answer.status, 200, sent);
      assert.equal(answer.headers.get('content-type'), type, sent);
      assert.deepEqual(answer.body, dist(file), sent);
      assert.equal(answer.headers.has('content-security-policy'), file === 'index.html', sent);
    }

    // Other addresses get no answer of the host's: the runtime's own handling stays.
    for (const url of ['https://example.com/index.html', 'http://velm.localhost.example.com/index.html']) {
      const answer = await host.request(url);
      assert.equal(answer.status, null, url);
    }
  });

  await t.test('answers the bridge over its scheme with the right key and refuses the rest', async () => {
    assert.deepEqual((await host.invokeOverScheme('plugin:app|name', {})).ok, 'VELM Inkwarden');
    const answered = await host.invokeOverScheme('plugin:app|name', {});
    assert.equal(answered.answer.status, 200);
    assert.equal(answered.answer.headers.get('access-control-allow-origin'), pageOrigin);
    assert.equal(answered.answer.headers.get('access-control-expose-headers'), 'Velm-Answer');

    // The dialog's answer without its extension gets the filter's.
    const target = path.join(host.temp, 'stamped copy é.pdf');
    assert.equal(await saveThrough(host, host.invokeOverScheme, target.replace(/\.pdf$/, '')), winePath(target));
    assert.deepEqual(readFileSync(target), readFileSync(realPdf));

    // [command, options, refusal]
    const refusals = [
      ['plugin:fs|read_file', {}, 'Command plugin:fs|read_file not allowed by ACL'],
      ['plugin:window|set_title', {}, 'Command plugin:window|set_title not allowed by ACL'],
      ['plugin:dialog|message', {}, 'Command plugin:dialog|message not allowed by ACL'],
    ];
    for (const [command, options, text] of refusals) {
      assert.equal((await host.invokeOverScheme(command, options)).error, text, command);
    }
    const unlisted = await host.invokeOverScheme('plugin:fs|write_file', new Uint8Array([1]), {
      headers: [['path', encodeURIComponent(winePath(path.join(host.temp, 'other.pdf')))]],
    });
    assert.match(unlisted.error, /path/);
    assert.ok(!existsSync(path.join(host.temp, 'other.pdf')));

    // A wrong key runs nothing: it is answered at once, before its body is read and without a
    // deferral that would keep it, so that the page's fetch fails, the same for every wrong key.
    const wrongKeyAnswers = [];
    for (const wrongKey of ['wRoNgKeY0123456789ab', key.slice(0, 19), '']) {
      const refused = await host.request('velm-ipc://localhost/plugin%3Aapp%7Cversion', {
        method: 'POST',
        headers: [['Content-Type', 'application/octet-stream'], ['Velm-Invoke-Key', wrongKey]],
        body: new Uint8Array(256 << 10),
      });
      assert.equal(refused.deferred, false);
      assert.equal(refused.bodyRead, false);
      assert.equal(fetchSettles(refused), 'failed');
      wrongKeyAnswers.push({ status: refused.status, headers: [...refused.headers], body: refused.body.toString('hex') });
    }
    assert.deepEqual(wrongKeyAnswers[1], wrongKeyAnswers[0]);
    assert.deepEqual(wrongKeyAnswers[2], wrongKeyAnswers[0]);

    // The preflight of a cross-origin request says what the page may send.
    const preflight = await host.request('velm-ipc://localhost/plugin%3Aapp%7Cname', { method: 'OPTIONS' });
    assert.equal(preflight.status, 204);
    assert.equal(preflight.headers.get('access-control-allow-origin'), pageOrigin);

    // A page of another origin in the web view is refused, whatever it sends.
    await host.ask('source', { uri: 'https://example.com/index.html' });
    assert.equal((await host.invokeOverScheme('plugin:app|name', {})).error, 'Command plugin:app|name not allowed by ACL');
    await host.ask('source', { uri: `${pageOrigin}/index.html` });
  });

  await t.test('answers the same over the message channel', async () => {
    assert.equal((await host.invokeOverChannel('plugin:app|name', {})).ok, 'VELM Inkwarden');
    const target = path.join(host.temp, 'over the channel.pdf');
    assert.equal(await saveThrough(host, host.invokeOverChannel, target), winePath(target));
    assert.deepEqual(readFileSync(target), readFileSync(realPdf));

    assert.equal((await host.invokeOverChannel('plugin:fs|read_file', {})).error, 'Command plugin:fs|read_file not allowed by ACL');
    assert.equal((await host.invokeOverChannel('stamp', {})).error, 'Command stamp not found');
    // The sender is the document that posted, as the runtime names it, not anything in the message.
    const elsewhere = await host.invokeOverChannel('plugin:app|name', {}, { source: 'https://example.com/frame.html' });
    assert.equal(elsewhere.error, 'Command plugin:app|name not allowed by ACL');
    // A wrong key is refused at once with the same text whatever it was; what follows the key is
    // never read, so a message broken after it is refused, not found malformed.
    // [what, id, message]
    const wrongKeys = [
      ['a wrong key', 41, JSON.stringify({ id: 41, command: 'plugin:app|version', key: 'wRoNgKeY0123456789ab', headers: [], payload: {} })],
      ['no key', 42, JSON.stringify({ id: 42, command: 'plugin:app|version', headers: [], payload: {} })],
      ['broken after the key', 43, `{"id":43,"command":"plugin:app|version","key":"${key.slice(1)}x","payload":[1,2,${'3,'.repeat(300000)}`],
    ];
    for (const [what, id, text] of wrongKeys) {
      const { posted } = await host.ask('message', { source: `${pageOrigin}/index.html`, text, answerId: id, waitMs: 5000 });
      assert.deepEqual(posted, { id, answer: 'error', value: 'bridge request refused' }, what);
    }
    // With the right key the whole message is read, and one that is no JSON is found malformed.
    const broken = `{"id":44,"command":"plugin:app|version","key":"${key}","payload":[1,2,`;
    assert.deepEqual((await host.ask('message', { source: `${pageOrigin}/index.html`, text: broken, answerId: 44, waitMs: 5000 })).posted,
      { id: 44, answer: 'error', value: 'malformed bridge message' });
  });

  await t.test('keeps the page in the editor', async () => {
    // [uri, in a frame, cancelled]
    const navigations = [
      ['https://example.com/', false, true],
      ['https://example.com/', true, true],
      ['file:///C:/users/someone/Desktop/dropped.pdf', false, true],
      [`${pageOrigin}/index.html`, false, false],
      [`${pageOrigin}/index.html#top`, true, false],
    ];
    for (const [uri, frame, cancelled] of navigations) {
      assert.equal((await host.ask('navigate', { uri, frame })).cancelled, cancelled, uri);
    }
    assert.equal((await host.ask('newWindow', { uri: 'https://example.com/' })).refused, true);
    const { cancelled, handled } = await host.ask('download', {});
    assert.deepEqual({ cancelled, handled }, { cancelled: true, handled: true });
  });

  await t.test('offers only editing in the web view\'s own context menu', async () => {
    // [where, the runtime's items ('-' a separator), what the menu keeps; [] opens none]
    const menus = [
      ['the page', ['back', 'forward', 'reload', '-', 'saveAs', 'print', '-', 'createQrCode', '-', 'inspectElement'], []],
      ['a text field', ['emoji', '-', 'undo', 'redo', '-', 'cut', 'copy', 'paste', 'pasteAndMatchStyle', '-', 'selectAll', '-', 'inspectElement'],
        ['emoji', '-', 'undo', 'redo', '-', 'cut', 'copy', 'paste', 'pasteAndMatchStyle', '-', 'selectAll']],
      ['a selection', ['copy', '-', 'print', '-', 'inspectElement'], ['copy']],
      ['a link', ['openLinkInNewWindow', 'saveLinkAs', 'copyLinkLocation', '-', 'inspectElement'], []],
      ['an image', ['saveImageAs', 'copyImage', 'copyImageLocation', '-', 'reload'], []],
    ];
    for (const [where, items, kept] of menus) {
      const menu = await host.ask('contextMenu', { items });
      assert.deepEqual(menu.items, kept, where);
      assert.equal(menu.handled, kept.length === 0, where);
    }
  });

  await t.test('answers the table of host answers that the Linux host and the loopback server answer', async () => {
    await checkHostAnswersOver({
      fetchAsset: async (sent) => {
        const answer = await host.request(`${pageOrigin}${sent}`);
        return { status: answer.status, type: answer.headers.get('content-type'), body: answer.body };
      },
      invoke: async (command, payload) => {
        const { ok, error } = await host.invokeOverScheme(command, payload);
        return error === undefined ? { ok } : { error };
      },
      invokeWithWrongKey: async () => {
        const answer = await host.invokeOverScheme('plugin:app|name', {}, { key: 'wRoNgKeY0123456789ab', waitMs: 3000 });
        return answer.open ? 'pending' : fetchSettles(answer.answer);
      },
      notes: () => host.stderr,
    });
  });
});

test('a web view whose process ends comes back and says so, without a loop', { skip: missing ?? false, timeout: 240000 }, async (t) => {
  const host = await startDoubleHost();
  t.after(() => host.stop());
  await host.running();
  const renderExited = 1;
  const browserExited = 0;
  const loads = async () => (await host.state()).navigations.length;
  // Until exactly one dialog of the host is on screen with the text; gives it.
  const dialogSaying = async (text) => {
    for (;;) {
      const { dialogs } = await host.ask('dialogs');
      if (dialogs.length === 1 && dialogs[0].texts.includes(text)) return dialogs[0];
      assert.ok(dialogs.length <= 1, JSON.stringify(dialogs));
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };
  const noDialog = async () => {
    while ((await host.ask('dialogs')).dialogs.length > 0) await new Promise((resolve) => setTimeout(resolve, 50));
  };
  const stopped = 'The editor\'s page stopped unexpectedly and has been loaded again. Stamps that were not saved were lost.';
  const stoppedAgain = 'The editor\'s page stopped unexpectedly again, right after it was loaded. Stamps that were not saved were lost.';

  // The render process ends: the start page loads afresh and a dialog of the window says so.
  await host.ask('processFailed', { kind: renderExited });
  assert.equal(await loads(), 2);
  assert.equal((await host.state()).navigations[1], `${pageOrigin}/index.html`);
  const told = await dialogSaying(stopped);
  assert.equal(told.title, 'The page stopped unexpectedly');
  assert.deepEqual(told.buttons, ['OK']);

  // It ends again at once: nothing loads by itself, the dialog in front is replaced by one that asks.
  await host.ask('processFailed', { kind: renderExited });
  const asked = await dialogSaying(stoppedAgain);
  assert.deepEqual(asked.buttons, ['Close', 'Load again']);
  assert.equal(await loads(), 2);
  assert.equal((await host.ask('pressDialog', { button: 'Load again' })).pressed, true);
  await noDialog();
  assert.equal(await loads(), 3);

  // The browser process ends, taking the web view with it; loaded again, a new one is made as at
  // the start, with the same scripts, and the bridge answers there.
  const key = await host.invokeKey();
  await host.ask('processFailed', { kind: browserExited });
  await dialogSaying(stoppedAgain);
  assert.equal((await host.state()).webViews, 1);
  await host.ask('pressDialog', { button: 'Load again' });
  await noDialog();
  while ((await host.state()).webViews < 2 || (await loads()) < 4) await new Promise((resolve) => setTimeout(resolve, 50));
  const renewed = await host.state();
  assert.equal(renewed.environments, 2);
  assert.equal(renewed.scripts.length, 2);
  assert.equal(await host.invokeKey(), key);
  assert.equal((await host.invokeOverScheme('plugin:app|name', {})).ok, 'VELM Inkwarden');

  // Close in the dialog ends the run as closing the window does.
  await host.ask('processFailed', { kind: renderExited });
  await dialogSaying(stoppedAgain);
  await host.ask('pressDialog', { button: 'Close' });
  assert.equal((await host.exited).code, 0);
});

test('a failure to create the web view is a fatal stop that names it', { skip: missing ?? false, timeout: 240000 }, async (t) => {
  // [which step fails, its HRESULT]
  for (const [step, code] of [['failEnvironment', '80004005'], ['failController', '80070005']]) {
    await t.test(step, async (st) => {
      const host = await startDoubleHost({ start: { [step]: code } });
      st.after(() => host.stop());
      const { code: exitCode } = await host.exited;
      assert.notEqual(exitCode, 0);
      assert.match(host.stderr, new RegExp(`Failed to setup app: 0x${code}: \\S`));
    });
  }
});
