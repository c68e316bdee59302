import test from 'node:test';
import assert from 'node:assert/strict';
import { PDFDocument } from 'pdf-lib';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { extractStampRecords } from '../../frontend/src/records.js';
import { loadPdfDocument } from '../../frontend/src/pdf-loading.js';
import { pageContentCheck } from '../../frontend/src/page-content-size.js';
import { streamBytesAtMost } from '../../frontend/src/stream-bytes.js';
import { PageTreeError } from '../../frontend/src/page-tree.js';
import { rendererView } from '../../frontend/src/renderer-view.js';
import {
  contentBomb,
  deepPageTree,
  flateBomb,
  hugeRecordString,
  imageBomb,
  loopingPageTree,
  rawPdf,
  recordBomb,
} from '../support/hostile-pdfs.mjs';

test('what is larger than any record in a record\'s place is page content, read no further than that', async (t) => {
  const cases = [
    ['a stream that inflates to 2 GiB', recordBomb()],
    ['a hexadecimal record string of 2 MiB', hugeRecordString('hex')],
    ['a literal record string of 2 MiB', hugeRecordString('literal')],
  ];
  for (const [name, bytes] of cases) {
    await t.test(name, async () => {
      const result = await extractStampRecords(bytes);
      assert.deepEqual(result.records, []);
      assert.equal(result.data, bytes);
    });
  }

  await t.test('the bounded decoder stops at its limit', async () => {
    const document = await PDFDocument.load(recordBomb());
    const bomb = document.getPage(0).node.Contents().lookup(1);
    assert.equal(streamBytesAtMost(bomb, 64 * 1024), null);
    assert.equal(streamBytesAtMost(bomb, 10 * 1024 * 1024), null);
  });
});

test('a page tree that loops or nests 10,000 levels deep fails the open and the save with a text naming it', async (t) => {
  const loop = /^The page tree loops: object 2 appears in it more than once\.$/;
  const deep = /^The page tree is nested more than 256 levels deep\.$/;
  // The same trees where the file's end names no cross-reference: only the library's load sees them.
  const unreadableEnd = (bytes) => {
    const text = Buffer.from(bytes).toString('latin1').replace(/startxref\n\d+\n/, 'startxref\n999999999\n');
    return new Uint8Array(Buffer.from(text, 'latin1'));
  };
  const cases = [
    ['a loop', loopingPageTree(), loop],
    ['10,000 levels', deepPageTree(10000), deep],
  ];
  for (const [name, bytes, message] of cases) {
    await t.test(`${name}: the open`, async () => {
      await assert.rejects(extractStampRecords(bytes), (failure) => failure instanceof PageTreeError && message.test(failure.message));
    });
    await t.test(`${name}: the save's load, also of a file whose end names no cross-reference`, async () => {
      for (const file of [bytes, unreadableEnd(bytes)]) {
        await assert.rejects(loadPdfDocument(file, { updateMetadata: false }), (failure) => message.test(failure.message));
      }
    });
  }

  await t.test('a tree of 255 levels is walked', async () => {
    const document = await loadPdfDocument(deepPageTree(255), { updateMetadata: false });
    assert.equal(document.getPageCount(), 1);
    assert.deepEqual((await extractStampRecords(deepPageTree(255))).records, []);
  });
});

test('a page whose content inflates past the limit is refused before the renderer draws it', async () => {
  const bomb = pageContentCheck(contentBomb());
  assert.throws(() => bomb(1), /^Error: The content of page 1 inflates to more than 128 MiB, more than this editor draws\.$/);
  assert.throws(() => pageContentCheck(recordBomb())(1), /page 1 inflates/);
  // An image bomb is the renderer's to leave out; the page's own content is small.
  pageContentCheck(imageBomb())(1);
  const { data } = flateBomb(64 * 1024 * 1024);
  const fits = rawPdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>',
    { dict: '/Filter [/FlateDecode /FlateDecode /FlateDecode]', data },
  ]);
  pageContentCheck(fits)(1);
  pageContentCheck(fits)(7);
});

// What the renderer lists for page 1, its own document numbers cut out.
async function drawnFirstPage(bytes) {
  const task = pdfjs.getDocument({ data: bytes.slice(), isEvalSupported: false, verbosity: 0 });
  try {
    const { fnArray, argsArray } = await (await (await task.promise).getPage(1)).getOperatorList();
    return JSON.stringify([fnArray, argsArray]).replace(/_d\d+_/g, '_');
  } finally {
    await task.destroy();
  }
}

test('a string in a record\'s place longer than any record stays in the file, and the renderer is spared it', async (t) => {
  for (const kind of ['hex', 'literal']) {
    await t.test(`${kind}: kept through a save byte for byte`, async () => {
      const bytes = hugeRecordString(kind);
      const original = Buffer.from(bytes).toString('latin1');
      const string = /\/VELMStampV1 ([<(][^]*?[>)]) \/Length/.exec(original)[1];
      const document = await loadPdfDocument(new Uint8Array(bytes), { updateMetadata: false });
      const saved = Buffer.from(await document.save({ updateFieldAppearances: false })).toString('latin1');
      assert.ok(saved.includes(`/VELMStampV1 ${string}`), 'the saved file holds the same string');
    });

    await t.test(`${kind}: the renderer's view empties the string and draws the same page`, async () => {
      const bytes = new Uint8Array(hugeRecordString(kind));
      const view = rendererView(bytes);
      assert.ok(view.length < bytes.length + 1024, 'only an update is added');
      assert.deepEqual(view.subarray(0, bytes.length), bytes);
      const update = Buffer.from(view.subarray(bytes.length)).toString('latin1');
      assert.match(update, kind === 'hex' ? /\/VELMStampV1 <> \/Length/ : /\/VELMStampV1 \(\) \/Length/);
      assert.equal(await drawnFirstPage(view), await drawnFirstPage(bytes));
      assert.equal(pageContentCheck(view)(1), undefined);
    });
  }

  await t.test('a file with records of their own size is given to the renderer as it is', async () => {
    for (const bytes of [recordBomb(), rawPdf(['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [] /Count 0 >>'])]) {
      assert.equal(rendererView(bytes), bytes);
    }
  });
});
