// The Windows editor under wine, which has no WebView2 runtime: its window, the missing-runtime
// dialog and its buttons, the fatal stop that follows, and the test builds that
// show the per-run key, a context thread that cannot be created and a stack overflow. Each run of
// this file has a fresh wine prefix and an Xvfb of its own; the Windows-side
// probe (executable_probe.cpp) reads windows and acts on them.
//
// Run by CTest (windows.ExecutableUnderWine): node --test tests/windows/executable-under-wine.mjs
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { cpSync, existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startWineSession, stepMs, unix } from './support/wine-session.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(here, '../..', process.env.VELM_WINDOWS_BUILD ?? 'build/windows');
const programs = path.join(build, 'tests/windows');
const missing = [path.join(build, 'velm-inkwarden.exe'), path.join(programs, 'velm-windows-probe.exe')].filter(
  (file) => !existsSync(file));
const skip = missing.length > 0 ? `no ${missing.join(', ')}: the Windows cross build with the SDK is missing` : false;

let session;
let env;
let app; // the folder the editor runs from, as wine names it

const run = (...args) => session.run(...args);

const probe = (...args) => run('wine', [path.join(programs, 'velm-windows-probe.exe'), ...args]);

// Starts `program` (a Windows path) through the probe, which reports its exit code; resolves once
// it has ended, with that code and the program's standard error.
function launch(program) {
  return new Promise((resolve) => {
    execFile('wine', [path.join(programs, 'velm-windows-probe.exe'), 'launch', program],
      { env, timeout: 3 * stepMs, killSignal: 'SIGKILL' },
      (error, stdout, stderr) => resolve({ exit: /exit (0x[0-9A-F]+)/.exec(stdout)?.[1] ?? `none (${error?.code})`,
        stderr: unix(stderr).split('\n').filter((line) => !line.startsWith('wine:')).join('\n') }));
  });
}

const editor = () => `Z:${app.replaceAll('/', '\\')}\\velm-inkwarden.exe`;
const testBuild = (name) => `Z:${programs.replaceAll('/', '\\')}\\${name}`;

// Every file under the folder with its size and time, to see that a run wrote nothing.
function listing(folder) {
  const found = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) found.push(`${path.relative(folder, full)} ${statSync(full).size} ${statSync(full).mtimeMs}`);
    }
  };
  walk(folder);
  return found.sort();
}

const failFast = '0xC0000409'; // the system's status for a fail-fast end
const downloadPage = 'https://developer.microsoft.com/en-us/microsoft-edge/webview2/#download-section';
const dialogLines = [
  'owner none',
  'content Could not find the WebView2 Runtime.',
  '',
  `Make sure it is installed or download it from <A HREF="${downloadPage}">${downloadPage}</A>`,
  '',
  'You may have it installed on another user account, but it is not available for this one.',
  '',
  'button OK',
];

before(async () => {
  if (skip) return;
  session = await startWineSession({ name: 'editor' });
  env = session.env;
  app = path.join(session.temp, 'app');
  for (const file of ['velm-inkwarden.exe', 'WebView2Loader.dll']) cpSync(path.join(build, file), path.join(app, file));
});

// A test that failed half-way leaves no program of its own running into the next.
afterEach(async () => {
  if (!skip) await session.endPrograms();
});

after(async () => {
  if (!skip) await session.stop();
});

// The window's icon as the X side shows it (wine keeps icon handles to their process): ARGB words
// after the width and the height.
async function xIcon(title) {
  const search = await run('xdotool', ['search', '--name', `^${title}$`]);
  const id = search.stdout.trim().split('\n')[0];
  const property = await run('xprop', ['-id', id, '-notype', '32c', '_NET_WM_ICON']);
  const words = property.stdout.replace(/^[^=]*=/, '').split(',').map((word) => Number(word.trim()));
  return { width: words[0], height: words[1], argb: words.slice(2, 2 + words[0] * words[1]) };
}

test('the window and the missing-runtime dialog with its texts; OK ends the run with the fatal stop',
  { skip, timeout: 600000 }, async () => {
    const before = [...listing(app), ...listing(path.join(env.WINEPREFIX, 'drive_c/users'))];
    const running = launch(editor());
    const window = await probe('window');
    assert.deepEqual(window.stdout.trim().split('\n'), [
      'inner 1360x900', // at 96 DPI, wine's default, logical and device pixels are the same
      'least 880x640',
      'resizable 1 maximizable 1 minimizable 1 accepts-files 0',
    ]);
    // Icon group 32512 at the system's icon size: the 32 x 32 image of the icon file.
    const icon = await xIcon('VELM Inkwarden');
    assert.deepEqual([icon.width, icon.height], [32, 32]);
    const rgba = readFileSync(path.join(programs, 'fixtures/icon-32.rgba'));
    const expected = [];
    for (let i = 0; i < rgba.length; i += 4) expected.push(((rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]) >>> 0);
    assert.deepEqual(icon.argb, expected);

    const dialog = await probe('dialog');
    assert.deepEqual(dialog.stdout.split('\n').slice(0, -1), dialogLines);
    assert.equal((await probe('press-ok')).code, 0);
    const ended = await running;
    assert.equal(ended.exit, failFast);
    assert.match(ended.stderr, /^thread 'main' stopped at [^\n]*app_runner\.cpp:\d+:\nFailed to setup app: /);
    assert.match(ended.stderr, /no WebView2 Runtime is available/);
    // Nothing of the program's own on disk: not beside it, not in the user's folders.
    assert.deepEqual([...listing(app), ...listing(path.join(env.WINEPREFIX, 'drive_c/users'))], before);
  });

// Escape is not among the ways: wine's task dialog ignores it (and every IDCANCEL) when the
// dialog has no Cancel button, where Windows closes it as the close button does.
test('the close button dismisses the dialog as OK does', { skip, timeout: 600000 }, async () => {
  const running = launch(editor());
  assert.equal((await probe('dialog')).code, 0);
  assert.equal((await probe('close')).code, 0);
  const ended = await running;
  assert.equal(ended.exit, failFast);
  assert.match(ended.stderr, /\nFailed to setup app: /);
});

test('each run has a key of its own, which the rendered bridge script holds', { skip, timeout: 300000 }, async () => {
  const runs = [];
  for (let i = 0; i < 2; i++) {
    const printed = await run('wine', [path.join(programs, 'velm-windows-key-probe.exe')]);
    assert.equal(printed.code, 0, printed.stderr);
    runs.push(Object.fromEntries(printed.stdout.trim().split('\n').map((line) => [line.split(' ')[0], line.slice(line.indexOf(' ') + 1).trim()])));
  }
  for (const printed of runs) {
    assert.match(printed.key, /^[0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]{20}$/);
    assert.equal(printed['in-script'], '1');
    assert.equal(printed.os, 'windows');
    assert.equal(printed.services, 'fs dialog');
  }
  assert.notEqual(runs[0].key, runs[1].key);
});

test('a context thread that cannot be created stops the start before any window', { skip, timeout: 300000 }, async () => {
  const ended = await launch(testBuild('velm-inkwarden-no-thread.exe'));
  assert.equal(ended.exit, failFast);
  assert.match(ended.stderr,
    /^thread 'main' stopped at [^\n]*context_thread_shared\.cpp:\d+:\nunable to create thread with 8MiB stack: Not enough memory\. \(os error 8\)\n/);
  assert.doesNotMatch(ended.stderr, /Failed to setup app/);
});

test('a stack overflow on the main thread is reported by its handler', { skip, timeout: 300000 }, async () => {
  // Wine hands the overflow on to its debugger afterwards, so the status is wine's, not checked.
  const ended = await launch(testBuild('velm-windows-stack-overflow.exe'));
  assert.match(ended.stderr, /\nthread 'main' has overflowed its stack\nfatal runtime error: stack overflow\n/);
});
