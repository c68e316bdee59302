// Every control's state as the control refresh sets it: without a document, ready with and
// without a selected stamp, and busy while a page change runs.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openApp, makePdf, pdfFile } from '../support/browser.mjs';
import { openFile, dismissStartup } from './workspace-flow.mjs';

// Read in the page; also installed as a recorder that takes a snapshot whenever the page
// turns busy, since a busy spell ends before a test could look.
function controls() {
  const $ = (id) => document.getElementById(id);
  const snapshot = { state: document.body.dataset.state };
  for (const id of ['sheet', 'emptyState', 'stamp', 'logout']) snapshot[`${id} hidden`] = $(id).hidden;
  for (const id of ['zoom', 'save', 'closeDocument', 'logout', 'prev', 'next', 'pdf', 'width', 'add',
    'remove', 'selection', 'until', 'authorized', 'approver']) {
    snapshot[id] = $(id).disabled;
  }
  snapshot.documentName = [$('documentName').textContent, $('documentName').title];
  snapshot.stampCount = $('stampCount').textContent;
  return snapshot;
}

// Columns: no document, ready on page 1 of 2 with its stamp selected, ready on page 2 with
// nothing selected, busy while turning from page 1 to 2. Each row: [control, ...its state].
const T = true;
const F = false;
const TABLE = [
  ['state', 'empty', 'ready', 'ready', 'busy'],
  ['sheet hidden', T, F, F, F],
  ['emptyState hidden', F, T, T, T],
  ['stamp hidden', T, F, T, T],
  ['logout hidden', T, T, T, T],
  ['zoom', T, F, F, T],
  ['save', T, F, F, T],
  ['closeDocument', T, F, F, T],
  ['logout', F, F, F, T],
  ['prev', T, T, F, T],
  ['next', T, F, T, T],
  ['pdf', F, F, F, T],
  ['width', T, F, T, T],
  ['add', T, F, F, T],
  ['remove', T, F, T, T],
  ['selection', T, F, T, T],
  ['until', F, F, F, T],
  ['authorized', F, F, F, T],
  ['approver', F, F, F, T],
  ['documentName', ...[['No document open', 'No document open'], ...Array(3).fill(['two.pdf', 'two.pdf'])]],
  ['stampCount', '', ...Array(3).fill('1 stamp · click a stamp to edit')],
];

function expectedColumn(column) {
  return Object.fromEntries(TABLE.map(([name, ...states]) => [name, states[column]]));
}

test('the control refresh sets every control for empty, ready and busy', async (t) => {
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  await dismissStartup(page);
  await page.evaluate(`(() => {
    const read = ${controls.toString()};
    window.busySnapshots = [];
    new MutationObserver(() => {
      if (document.body.dataset.state === 'busy') window.busySnapshots.push(read());
    }).observe(document.body, { attributes: true, attributeFilter: ['data-state'] });
  })()`);

  assert.deepEqual(await page.evaluate(controls), expectedColumn(0), 'no document');

  assert.match(await openFile(page, pdfFile('two.pdf', await makePdf({ pages: 2 }))), /^Loaded two\.pdf/);
  assert.deepEqual(await page.evaluate(controls), expectedColumn(1), 'ready, stamp selected');

  await page.evaluate(() => { window.busySnapshots = []; });
  await page.click('#next');
  await page.waitForFunction(() => document.getElementById('pages').textContent === '2 / 2'
    && document.body.dataset.state === 'ready');
  assert.deepEqual(await page.evaluate(controls), expectedColumn(2), 'ready, nothing selected');

  const busy = await page.evaluate(() => window.busySnapshots);
  assert.ok(busy.length > 0, 'the page change was seen busy');
  for (const snapshot of busy) assert.deepEqual(snapshot, expectedColumn(3), 'busy');
});
