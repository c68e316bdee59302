// What a save sends across the bridge, seen on the wire between Chromium and the loopback
// server: the dialog's options as JSON, then the PDF itself as the raw body of the file write
// with the chosen path percent-encoded in its header.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { makePdf } from '../support/browser.mjs';
import { pdfFile, openFile, fillFields } from './workspace-flow.mjs';
import { SAVED, openSavingApp, saveTo, scratchFolder, readBack } from './save-flow.mjs';

test('the dialog gets its options as JSON and the write gets the PDF as its body', async (t) => {
  const folder = scratchFolder(t);
  const app = await openSavingApp(t);
  const { page } = app;
  await openFile(page, pdfFile('Prüfbericht 7.pdf', await makePdf()));
  await fillFields(page, { until: '2027-03-31', approver: 'Dana Reviewer', authorized: '2026-11-30' });

  const sent = [];
  page.on('request', (request) => {
    if (request.url().includes('/__velm/ipc/')) sent.push(request);
  });
  const chosen = path.join(folder, 'Prüfung März 2026 – 100% ✓ (final).pdf');
  assert.equal(await saveTo(app, chosen), SAVED);

  assert.deepEqual(sent.map((request) => decodeURIComponent(new URL(request.url()).pathname.split('/').pop())),
    ['plugin:dialog|save', 'plugin:fs|write_file']);
  const [dialog, write] = sent;
  assert.equal(dialog.headers()['content-type'], 'application/json');
  assert.deepEqual(JSON.parse(dialog.postData()), {
    options: {
      title: 'Save stamped PDF',
      defaultPath: 'Prüfbericht 7.pdf',
      filters: [{ name: 'PDF document', extensions: ['pdf'] }],
    },
  });

  const headers = write.headers();
  assert.equal(headers['content-type'], 'application/octet-stream');
  assert.equal(headers.options, 'undefined');
  assert.equal(headers.path, encodeURIComponent(chosen));
  assert.match(headers.path, /^[A-Za-z0-9\-_.!~*'()%]+$/);
  assert.equal(decodeURIComponent(headers.path), chosen);

  // The file on disk is the body byte for byte, and the body is the stamped PDF.
  assert.deepEqual(readdirSync(folder), [path.basename(chosen)]);
  const body = write.postDataBuffer();
  assert.ok(body.equals(readFileSync(chosen)));
  assert.equal(body.subarray(0, 5).toString('latin1'), '%PDF-');
  assert.equal((await readBack(body)).records.length, 1);
});
