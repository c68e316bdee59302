// The save dialog of the Windows editor under wine, driven as a user drives it: the dialog
// service's save operation as the page asks it (velm-windows-save-dialog-probe), the system's
// dialog answered with keys on the X side. A window manager gives the dialog the keyboard; the
// run has an Xvfb and a wine prefix of its own.
//
// Run by CTest (windows.SaveDialogUnderWine): node --test tests/windows/save-dialog-under-wine.mjs
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startWineSession, stepMs } from './support/wine-session.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(here, '../..', process.env.VELM_WINDOWS_BUILD ?? 'build/windows');
const probeProgram = path.join(build, 'tests/windows/velm-windows-save-dialog-probe.exe');
const skip = existsSync(probeProgram) ? false : `no ${probeProgram}: the Windows cross build with the SDK is missing`;

const title = 'Save stamped PDF';
let session;
let docs; // the folder the user saves into, and its name as wine gives it
let docsOnWine;

const run = (...args) => session.run(...args);

before(async () => {
  if (skip) return;
  session = await startWineSession({ name: 'dialog', windowManager: true });
  docs = path.join(session.temp, 'docs');
  docsOnWine = `Z:${docs.replaceAll('/', '\\')}`;
});

afterEach(async () => {
  if (!skip) await session.endPrograms();
});

after(async () => {
  if (!skip) await session.stop();
});

// Asks for the dialog as the page does, with the open file's name; resolves once the dialog is on
// the screen, with its X window and the probe's report to come.
async function openDialog(defaultPath) {
  const report = run('wine', [probeProgram, defaultPath], { timeoutMs: 3 * stepMs }).then(({ code, stdout, stderr }) => {
    assert.equal(code, 0, stderr);
    return Object.fromEntries(stdout.trim().split('\n')
      .map((line) => [line.slice(0, line.indexOf(' ')), line.slice(line.indexOf(' ') + 1)]));
  });
  const found = await visibleWindows();
  assert.equal(found.length, 1, `one dialog, not ${found.length}`);
  return { dialog: found[0], report };
}

// The visible windows of the dialog's title once there are `count` of them: the dialog, and its
// question when it asks one.
async function visibleWindows(count = 1) {
  for (let tries = 0; tries < 600; tries++) {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]);
    const ids = stdout.trim().split('\n').filter(Boolean);
    if (ids.length === count) return ids;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return [];
}

async function keys(window, ...args) {
  assert.equal((await run('xdotool', ['windowactivate', '--sync', window])).code, 0);
  assert.equal((await run('xdotool', args)).code, 0);
}

// Types into the dialog's file-name field (it has the focus when the dialog opens), in place of
// the proposed name.
async function typeName(dialog, name) {
  await keys(dialog, 'key', '--clearmodifiers', 'Home', 'shift+End', 'BackSpace');
  await keys(dialog, 'type', '--delay', '40', name);
}

const answerOf = (report) => JSON.parse(report.answer.replace(/^ok /, ''));

// Chooses the existing file `name`.pdf of the folder: the dialog, the system's question before
// replacing it, and the report to come.
async function chooseExisting(name) {
  mkdirSync(docs, { recursive: true });
  writeFileSync(path.join(docs, `${name}.pdf`), 'the old file');
  const { dialog, report } = await openDialog(`${name}.pdf`);
  await typeName(dialog, `${docsOnWine}\\${name}`);
  await keys(dialog, 'key', 'Return');
  const [question] = (await visibleWindows(2)).filter((id) => id !== dialog);
  assert.ok(question, 'the replace question appears');
  return { dialog, question, report };
}

test('a name typed without its extension and Enter: the path ends in .pdf and may be written',
  { skip, timeout: 600000 }, async () => {
    mkdirSync(docs, { recursive: true });
    const { dialog, report } = await openDialog('report.pdf');
    await typeName(dialog, `${docsOnWine}\\quarterly`);
    await keys(dialog, 'key', 'Return');
    const answered = await report;
    assert.match(answered.answer, /^ok /);
    assert.equal(answerOf(answered), `${docsOnWine}\\quarterly.pdf`);
    assert.equal(answered.allowed, 'yes');
    // Choosing writes nothing; the page's write comes after the answer.
    assert.deepEqual(readdirSync(docs), []);
  });

test('an existing name: the system asks before replacing, and yes answers that path',
  { skip, timeout: 600000 }, async () => {
    const { question, report } = await chooseExisting('signed');
    await keys(question, 'key', 'y');
    const answered = await report;
    assert.equal(answerOf(answered), `${docsOnWine}\\signed.pdf`);
    assert.equal(answered.allowed, 'yes');
    assert.equal(readFileSync(path.join(docs, 'signed.pdf'), 'utf8'), 'the old file');
  });

test('no to the question, then Cancel: null, and nothing joins the allowed paths',
  { skip, timeout: 600000 }, async () => {
    const { dialog, question, report } = await chooseExisting('kept');
    await keys(question, 'key', 'n');
    // Back in the dialog, which the user leaves.
    assert.deepEqual(await visibleWindows(), [dialog]);
    await keys(dialog, 'key', 'Escape');
    const answered = await report;
    assert.equal(answered.answer, 'ok null');
    assert.equal(answered.allowed, 'no');
    assert.equal(answered['allowed-empty'], 'yes');
    assert.equal(readFileSync(path.join(docs, 'kept.pdf'), 'utf8'), 'the old file');
  });
