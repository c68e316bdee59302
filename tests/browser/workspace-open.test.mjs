import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  PDFName, popGraphicsState, pushGraphicsState, concatTransformationMatrix, drawObject,
} from 'pdf-lib';
import { openApp, makePdf, makePdfDocument } from '../support/browser.mjs';
import { pdfFile, openFile, view, dismissStartup, fillFields, pdfWithRecords, stampRecord } from './workspace-flow.mjs';

async function encryptedPdf() {
  const dir = await mkdtemp(path.join(tmpdir(), 'velm-encrypted-'));
  try {
    await writeFile(path.join(dir, 'plain.pdf'), await makePdf());
    execFileSync('qpdf', ['--encrypt', 'user-secret', 'owner-secret', '256', '--',
      path.join(dir, 'plain.pdf'), path.join(dir, 'locked.pdf')]);
    return await readFile(path.join(dir, 'locked.pdf'));
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// One page with a red JPEG 2000 image over user space 100..500, which only the renderer's
// image decoders from wasm/ can draw.
async function jpeg2000Pdf() {
  const dir = await mkdtemp(path.join(tmpdir(), 'velm-jpx-'));
  try {
    execFileSync('convert', ['-size', '64x64', 'xc:#ff0000', path.join(dir, 'red.jp2')]);
    const doc = await makePdfDocument();
    const image = doc.context.register(doc.context.stream(await readFile(path.join(dir, 'red.jp2')), {
      Type: 'XObject', Subtype: 'Image', Width: 64, Height: 64, Filter: 'JPXDecode',
    }));
    const page = doc.getPage(0);
    page.node.setXObject(PDFName.of('Red'), image);
    page.pushOperators(pushGraphicsState(), concatTransformationMatrix(400, 0, 0, 400, 100, 100),
      drawObject('Red'), popGraphicsState());
    return await doc.save();
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

test('the renderer draws with its decoders from the page\'s own asset folders', async () => {
  const app = await openApp();
  const { page } = app;
  await openFile(page, pdfFile('jpx.pdf', await jpeg2000Pdf()), '#startupPdf');
  // The image's middle, (300, 300) in user space, at the preview scale 1.45 on a Letter page.
  const pixel = await page.evaluate(() => [...document.getElementById('pdfCanvas').getContext('2d')
    .getImageData(435, (792 - 300) * 1.45, 1, 1).data]);
  assert.deepEqual(pixel.slice(0, 3).map((value) => Math.round(value / 16)), [16, 0, 0]);
  await app.close();
});

test('a PDF without records opens on page 1 with one default stamp carrying the fields', async () => {
  const app = await openApp();
  const { page } = app;
  await dismissStartup(page);
  // A picker closed without a choice starts nothing.
  for (const input of ['#pdf', '#startupPdf']) await page.locator(input).setInputFiles([]);
  assert.equal((await view(page)).status, 'Open a PDF to begin.');
  await fillFields(page, { until: '2027-01-31', approver: 'Dana Reviewer', authorized: '2026-12-01' });

  assert.equal(await openFile(page, pdfFile('plain.pdf', await makePdf({ pages: 2 }))),
    'Loaded plain.pdf. Drag stamp to position.');
  let shown = await view(page);
  assert.equal(shown.state, 'ready');
  assert.equal(shown.pages, '1 / 2');
  assert.equal(shown.pageInfo, 'Page 1');
  assert.equal(shown.documentName, 'plain.pdf');
  assert.deepEqual(shown.stampBox, ['35px', '50px', '460px']);
  assert.deepEqual(shown.fields, ['2027-01-31', 'Dana Reviewer', '2026-12-01']);
  assert.deepEqual(shown.options, ['Stamp 1 — 2027-01-31']);
  // A Letter page at the preview scale of 1.45: 887.4 × 1148.4 preview pixels.
  assert.deepEqual(shown.canvas, [888, 1149]);
  assert.equal(shown.sheetHidden, false);
  assert.equal(shown.emptyHidden, true);
  assert.deepEqual(shown.inputs, ['', '']);

  // The default stamp is part of the snapshot: opening another file asks nothing, and the
  // new default stamp takes what the fields show, the previous document's stamp values.
  assert.equal(await openFile(page, pdfFile('next.pdf', await makePdf({ size: [300, 300] }))),
    'Loaded next.pdf. Drag stamp to position.');
  shown = await view(page);
  assert.equal(shown.confirmCount, 0);
  assert.equal(shown.pages, '1 / 1');
  assert.deepEqual(shown.fields, ['2027-01-31', 'Dana Reviewer', '2026-12-01']);
  assert.deepEqual(shown.options, ['Stamp 1 — 2027-01-31']);
  await app.close();
});

test('a PDF with records opens on the page of its first record with that record selected', async () => {
  const bytes = await pdfWithRecords([
    stampRecord(2, 100, 200, 300),
    stampRecord(2, 10, 20, 250, { until: '2027-04-01', approver: 'Second Signer' }),
    stampRecord(3, 5, 5, 400),
  ], { pages: 3 });
  const app = await openApp();
  const { page } = app;
  assert.equal(await openFile(page, pdfFile('stamped.pdf', bytes), '#startupPdf'),
    'Loaded stamped.pdf. Select a stamp to edit or add another.');
  let shown = await view(page);
  assert.equal(shown.startupOpen, false);
  assert.equal(shown.pages, '2 / 3');
  assert.equal(shown.pageInfo, 'Page 2');
  assert.deepEqual(shown.options, ['Stamp 1 — 2027-03-31', 'Stamp 2 — 2027-04-01']);
  assert.equal(shown.selected, 'Stamp 1 — 2027-03-31');
  assert.deepEqual(shown.stampBox, ['100px', '200px', '300px']);
  assert.deepEqual(shown.fields, ['2027-03-31', 'Dana Reviewer', '2026-11-30']);
  assert.equal(shown.placed, 1);
  assert.equal(await page.locator('#stampCount').textContent(), '3 stamps · click a stamp to edit');

  await page.locator('#selection').selectOption({ label: 'Stamp 2 — 2027-04-01' });
  shown = await view(page);
  assert.deepEqual(shown.stampBox, ['10px', '20px', '250px']);
  assert.deepEqual(shown.fields, ['2027-04-01', 'Second Signer', '2026-11-30']);
  await page.getByRole('button', { name: 'Edit stamp 1' }).click();
  assert.equal((await view(page)).selected, 'Stamp 1 — 2027-03-31');

  // Reading the records back is no change of them.
  await page.click('#closeDocument');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Document closed. Open a PDF to begin.');
  assert.equal((await view(page)).confirmCount, 0);
  await app.close();
});

// The record key written with a #-escape in each stamp stream's dictionary, the file's length kept
// (the two line breaks around the entry make room for the escape's two extra characters).
function escapeRecordKeys(bytes) {
  const text = Buffer.from(bytes).toString('latin1');
  const escaped = text.replace(/\n\/VELMStampV1 (<[0-9A-Fa-f]*>)\n/g, '/VELM#53tampV1 $1');
  assert.notEqual(escaped, text);
  assert.equal(escaped.length, text.length);
  assert.ok(!escaped.includes('VELMStampV1'));
  return Buffer.from(escaped, 'latin1');
}

test('records whose key the file spells with #-escapes open like any others, their stamps out of the preview', async () => {
  const records = [stampRecord(1, 100, 200, 300), stampRecord(1, 10, 20, 250, { approver: 'Second Signer' })];
  const plain = await pdfWithRecords(records);
  const app = await openApp();
  const { page } = app;
  const preview = () => page.evaluate(() => {
    const canvas = document.getElementById('pdfCanvas');
    return canvas.toDataURL('image/png');
  });
  const opened = [];
  for (const [name, bytes] of [['plain-key.pdf', plain], ['escaped-key.pdf', escapeRecordKeys(plain)]]) {
    assert.equal(await openFile(page, pdfFile(name, bytes)), `Loaded ${name}. Select a stamp to edit or add another.`);
    const shown = await view(page);
    opened.push({ options: shown.options, stampBox: shown.stampBox, fields: shown.fields, pixels: await preview() });
  }
  assert.deepEqual(opened[1], opened[0]);
  assert.deepEqual(opened[0].options, ['Stamp 1 — 2027-03-31', 'Stamp 2 — 2027-03-31']);
  await app.close();
});

// A catalog without its page tree, in a file that names the record key so that the record
// reader reads it: the reader's own library refuses it, and its message names the library's
// class as written there.
async function pagelessPdf() {
  const doc = await makePdfDocument();
  doc.catalog.delete(PDFName.of('Pages'));
  doc.context.register(doc.context.stream('', { VELMStampV1: 'x' }));
  return doc.save();
}

test('files the libraries refuse fail the open with their own messages and leave an empty, working page', async () => {
  const cases = [
    { name: 'pageless.pdf', bytes: await pagelessPdf(), message: 'Expected instance of PDFDict, but got instance of undefined' },
    { name: 'notes.pdf', bytes: Buffer.from('plain text, no PDF here\n'), message: 'Invalid PDF structure.' },
    { name: 'locked.pdf', bytes: await encryptedPdf(), message: 'No password given' },
    { name: 'damaged.pdf', bytes: Buffer.from(await makePdf()).subarray(0, 300), message: 'Invalid PDF structure.' },
  ];
  const app = await openApp();
  const { page } = app;
  await dismissStartup(page);
  for (const { name, bytes, message } of cases) {
    // A good document first: the failure must end it as well.
    await openFile(page, pdfFile('good.pdf', await makePdf()));
    for (const attempt of ['first', 'again']) {
      assert.equal(await openFile(page, pdfFile(name, bytes)), `Could not open PDF: ${message}`, `${name} ${attempt}`);
      const shown = await view(page);
      assert.equal(shown.state, 'empty', name);
      assert.equal(shown.pages, 'Load failed', name);
      assert.equal(shown.pageInfo, '', name);
      assert.equal(shown.documentName, 'No document open', name);
      assert.equal(shown.emptyHidden, false, name);
      assert.equal(shown.sheetHidden, true, name);
      assert.deepEqual(shown.canvas, [0, 0], name);
      assert.equal(shown.placed, 0, name);
      assert.equal(shown.startupOpen, false, name);
      assert.deepEqual(shown.inputs, ['', ''], name);
    }
  }
  // Still usable: the next good file opens.
  assert.equal(await openFile(page, pdfFile('good.pdf', await makePdf())), 'Loaded good.pdf. Drag stamp to position.');
  await app.close();
});

test('a worker script answered with 404 fails every open while the page keeps working', async () => {
  const app = await openApp({ load: false });
  const { page } = app;
  let fetches = 0;
  await page.route('**/pdf.worker.min.mjs', (route) => {
    fetches += 1;
    return route.fulfill({ status: 404, body: 'missing' });
  });
  await page.goto(app.url, { waitUntil: 'load' });
  const shown = await view(page);
  assert.equal(shown.status, 'Open a PDF to begin.');
  assert.equal(shown.startupOpen, true);

  for (const [name, input] of [['a.pdf', '#startupPdf'], ['b.pdf', '#pdf']]) {
    assert.equal(await openFile(page, pdfFile(name, await makePdf()), input),
      'Could not open PDF: Could not load the bundled PDF worker.');
  }
  await fillFields(page, { approver: 'Still typing' });
  const after = await view(page);
  assert.equal(after.state, 'empty');
  assert.equal(after.startupOpen, false);
  assert.equal(after.fields[1], 'Still typing');
  assert.equal(await page.locator('#pdf').isDisabled(), false);
  assert.equal(fetches, 1);
  app.errors.length = 0;
  await app.close();
});

test('the worker script is fetched once and each document has one worker, ended by the next open and by close', async () => {
  const app = await openApp({ load: false });
  const { page } = app;
  let fetches = 0;
  page.on('request', (request) => {
    if (request.url().endsWith('/pdf.worker.min.mjs')) fetches += 1;
  });
  const live = new Set();
  const started = [];
  page.on('worker', (worker) => {
    started.push(worker.url());
    live.add(worker);
    worker.on('close', () => live.delete(worker));
  });
  await page.goto(app.url, { waitUntil: 'load' });
  await dismissStartup(page);
  const files = [['one.pdf', await makePdf()], ['stamped.pdf', await pdfWithRecords([stampRecord(1, 10, 10, 300)])],
    ['three.pdf', await makePdf()], ['four.pdf', await pdfWithRecords([stampRecord(1, 20, 20, 300)])]];
  // Workers start and end in the page's own time: wait for what is due, up to a deadline.
  const workersSettle = async (due) => {
    for (const deadline = Date.now() + 2000; !due() && Date.now() < deadline;) await page.waitForTimeout(10);
  };
  for (const [index, [name, bytes]] of files.entries()) {
    await openFile(page, pdfFile(name, bytes));
    await workersSettle(() => started.length === index + 1 && live.size === 1);
    assert.equal(started.length, index + 1, `workers started by opening ${name}`);
    assert.equal(live.size, 1, `workers alive after opening ${name}`);
  }
  await page.click('#closeDocument');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Document closed. Open a PDF to begin.');
  await workersSettle(() => live.size === 0);
  assert.equal(live.size, 0);
  assert.equal(fetches, 1);
  assert.equal(started.length, 4);
  assert.ok(started.every((url) => url.startsWith('blob:')), started.join(' '));
  await app.close();
});

test('while an open runs the texts say so and the previous page stays on screen', async (t) => {
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  const record = () => page.evaluate(() => {
    window.seen = [];
    const $ = (id) => document.getElementById(id);
    // The blanking of the status line by openFile is not part of the open.
    new MutationObserver(() => $('status').textContent && window.seen.push({
      status: $('status').textContent,
      pages: $('pages').textContent,
      state: document.body.dataset.state,
      canvas: [$('pdfCanvas').width, $('pdfCanvas').height],
      startupOpen: $('openDialog').open,
    })).observe($('status'), { childList: true, characterData: true, subtree: true });
  });
  const firstSeen = () => page.evaluate(() => window.seen[0]);

  await record();
  await openFile(page, pdfFile('first.pdf', await makePdf()), '#startupPdf');
  assert.deepEqual(await firstSeen(),
    { status: 'Opening first.pdf…', pages: 'Loading…', state: 'busy', canvas: [300, 150], startupOpen: false });

  await record();
  await openFile(page, pdfFile('second.pdf', await makePdf({ size: [300, 300] })));
  assert.deepEqual(await firstSeen(),
    { status: 'Opening second.pdf…', pages: 'Loading…', state: 'busy', canvas: [888, 1149], startupOpen: false });
  assert.deepEqual((await view(page)).canvas, [435, 435]);
});
