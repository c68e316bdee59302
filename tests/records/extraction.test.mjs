import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { PDFDict, PDFDocument, PDFHexString, PDFName, PDFString } from 'pdf-lib';
import { extractStampRecords, mentionsRecordKey, stampRecordText } from '../../frontend/src/records.js';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { addStream, buildPdf, fixturePath, pageContentTexts, record, stampPdf, streamText } from './support.mjs';

const DRAWING = 'q\n1 0 0 1 20 30 cm\n1 0 0 1 0 0 cm\n100 0 0 40 0 0 cm\n/Im0 Do\nQ\n';
const hexOf = (rec) => PDFHexString.fromText(stampRecordText(rec));

// Every page is a list of content-array elements: a text (plain content) or
// { key, text } for a stream whose dictionary carries that VELMStampV1 value.
async function pdfWithElements(pages) {
  const doc = await PDFDocument.create();
  for (const elements of pages) {
    const page = doc.addPage([612, 792]);
    const refs = elements.map((element) =>
      typeof element === 'string'
        ? addStream(doc, element)
        : addStream(doc, element.text ?? DRAWING, { VELMStampV1: element.key }),
    );
    page.node.set(PDFName.of('Contents'), doc.context.obj(refs));
  }
  return doc.save();
}

test('records are found in page order and drawing order, and their streams taken out', async () => {
  const base = await buildPdf([{ content: '0 0 1 rg 0 0 10 10 re f' }, { contents: ['0 1 0 rg 5 5 10 10 re f'] }]);
  const written = [record(1, 35, 50, 460), record(2, 10, 10, 300), record(1, 59, 74, 460, { note: 'second' })];
  const stamped = await stampPdf(base, written);

  const { data, records } = await extractStampRecords(stamped);
  assert.deepEqual(records, [written[0], written[2], written[1]]);

  const doc = await PDFDocument.load(data);
  assert.deepEqual(pageContentTexts(doc, 0), ['q\n', '0 0 1 rg 0 0 10 10 re f', 'Q\n']);
  assert.deepEqual(pageContentTexts(doc, 1), ['q\n', '0 1 0 rg 5 5 10 10 re f', 'Q\n']);
  const again = await extractStampRecords(data);
  assert.deepEqual(again.records, []);
  assert.equal(again.data, data);
});

test('a content array behind an indirect reference is searched', async () => {
  const doc = await PDFDocument.create();
  const rec = record(1, 1, 2, 300);
  const array = doc.context.register(doc.context.obj([addStream(doc, 'BT ET'), addStream(doc, DRAWING, { VELMStampV1: hexOf(rec) })]));
  doc.addPage().node.set(PDFName.of('Contents'), array);
  const { data, records } = await extractStampRecords(await doc.save());
  assert.deepEqual(records, [rec]);
  assert.deepEqual(pageContentTexts(await PDFDocument.load(data), 0), ['BT ET']);
});

test('literal and little-endian strings are read like the program\'s own', async () => {
  const literal = record(1, 1, 2, 300, { form: 'literal' });
  const little = record(1, 3, 4, 300, { form: 'little-endian' });
  const text = stampRecordText(little);
  let littleHex = 'FFFE';
  for (const ch of text) littleHex += Buffer.from(ch, 'utf16le').toString('hex').toUpperCase();
  const bytes = await pdfWithElements([
    [
      'BT ET',
      { key: PDFString.of(stampRecordText(literal).replace(/[()\\]/g, '\\$&')) },
      { key: PDFHexString.of(littleHex) },
      'BT ET',
    ],
  ]);
  const { records } = await extractStampRecords(bytes);
  assert.deepEqual(records, [literal, little]);
});

test('what is passed over stays in the page as content', async (t) => {
  const cases = [
    ['a record naming another page', { key: hexOf(record(2, 1, 1, 100)) }],
    ['malformed JSON', { key: PDFHexString.fromText('{"version":1,') }],
    ['a record that fails the tests', { key: hexOf(record(1, -0.5, 1, 100)) }],
    ['a value that is not a string', { key: PDFName.of('Stamp') }],
    ['a stream that is page content, not a stamp drawing', { key: hexOf(record(1, 1, 1, 100)), text: 'q /Im0 Do Q 0 0 m 9 9 l S' }],
  ];
  for (const [name, element] of cases) {
    await t.test(name, async () => {
      const bytes = await pdfWithElements([['BT ET', element]]);
      const result = await extractStampRecords(bytes);
      assert.deepEqual(result.records, []);
      assert.equal(result.data, bytes);
    });
  }

  await t.test('a record behind an indirect reference', async () => {
    const doc = await PDFDocument.create();
    const page = doc.addPage();
    const key = doc.context.register(hexOf(record(1, 1, 1, 100)));
    page.node.set(PDFName.of('Contents'), doc.context.obj([addStream(doc, DRAWING, { VELMStampV1: key })]));
    const bytes = await doc.save();
    assert.deepEqual((await extractStampRecords(bytes)).records, []);
  });

  await t.test('a page whose content is a single stream is not searched', async () => {
    const bytes = await buildPdf([{ content: DRAWING, dict: { VELMStampV1: hexOf(record(1, 1, 1, 100)) } }]);
    const result = await extractStampRecords(bytes);
    assert.deepEqual(result.records, []);
    assert.equal(result.data, bytes);
  });

  await t.test('only the valid one of two stamps on a page goes', async () => {
    const valid = record(1, 5, 5, 200);
    const bytes = await pdfWithElements([[{ key: hexOf(record(3, 1, 1, 100)) }, { key: hexOf(valid) }, 'BT ET']]);
    const { data, records } = await extractStampRecords(bytes);
    assert.deepEqual(records, [valid]);
    assert.equal((await PDFDocument.load(data)).getPage(0).node.Contents().size(), 2);
  });
});

test('a file the library cannot load comes back as the very same bytes with no records', async (t) => {
  const stamped = await stampPdf(await buildPdf([{}]), [record(1, 35, 50, 460)]);
  const cases = [
    ['encrypted', new Uint8Array(readFileSync(fixturePath('encrypted-stamped.pdf')))],
    ['not a PDF', new TextEncoder().encode('GIF89a not a document at all')],
    ['empty', new Uint8Array(0)],
    ['cut off after its header', stamped.slice(0, 40)],
  ];
  for (const [name, bytes] of cases) {
    await t.test(name, async () => {
      const before = Buffer.from(bytes);
      const result = await extractStampRecords(bytes);
      assert.equal(result.data, bytes);
      assert.deepEqual(result.records, []);
      assert.deepEqual(Buffer.from(bytes), before, 'the given bytes are not changed');
    });
  }
});

test('the re-save keeps the document information and the form fields as they were', async () => {
  const doc = await PDFDocument.create({ updateMetadata: false });
  doc.setTitle('Quarterly Approval');
  doc.setProducer('Other Tool 4.2');
  const page = doc.addPage();
  const created = doc.getForm().createTextField('approval.note');
  created.setText('keep me');
  created.addToPage(page, { x: 300, y: 600, width: 200, height: 30 });
  const withForm = await doc.save();
  const stamped = await stampPdf(withForm, [record(1, 35, 50, 460)]);

  const { data, records } = await extractStampRecords(stamped);
  assert.equal(records.length, 1);
  const reopened = await PDFDocument.load(data, { updateMetadata: false });
  const original = await PDFDocument.load(withForm, { updateMetadata: false });
  assert.equal(reopened.getInfoDict().toString(), original.getInfoDict().toString());
  assert.equal(reopened.getTitle(), 'Quarterly Approval');
  assert.equal(reopened.getProducer(), 'Other Tool 4.2');
  const field = reopened.getForm().getTextField('approval.note');
  assert.equal(field.getText(), 'keep me');
  const appearance = (d) => streamText(d, d.getForm().getTextField('approval.note').acroField.getWidgets()[0].getNormalAppearance());
  assert.match(appearance(original), / Tj\n/);
  assert.equal(appearance(reopened), appearance(original));
});

test('the re-save writes the very bytes of pdf-lib\'s own paced load and save', async () => {
  // Enough objects that the default pace would pause many times in both the load and the save.
  const plain = await (async () => {
    const doc = await PDFDocument.create();
    for (let n = 0; n < 120; n += 1) doc.addPage([612, 792]).drawText(`page ${n + 1}`);
    return doc.save();
  })();
  const stamped = await stampPdf(plain, [record(1, 35, 50, 460), record(120, 5, 5, 300)]);
  const { data, records } = await extractStampRecords(stamped);
  assert.equal(records.length, 2);

  // pdf-lib alone, with each stamp's stream, image, soft mask and resource entry taken out.
  const paced = await PDFDocument.load(stamped, { updateMetadata: false });
  for (const index of [0, 119]) {
    const node = paced.getPage(index).node;
    const contents = node.Contents();
    const stream = contents.get(contents.size() - 1);
    contents.remove(contents.size() - 1);
    const xObjects = node.Resources().lookup(PDFName.of('XObject'), PDFDict);
    const image = xObjects.get(PDFName.of('Stamp1'));
    xObjects.delete(PDFName.of('Stamp1'));
    paced.context.delete(paced.context.lookup(image).dict.get(PDFName.of('SMask')));
    paced.context.delete(image);
    paced.context.delete(stream);
  }
  assert.deepEqual(Buffer.from(data), Buffer.from(await paced.save({ updateFieldAppearances: false })));
});

// What PDF.js makes of every page: the operators and their arguments, as the preview draws them.
async function drawnPages(bytes) {
  const task = pdfjs.getDocument({ data: new Uint8Array(bytes), verbosity: 0 });
  try {
    const pdf = await task.promise;
    const pages = [];
    for (let n = 1; n <= pdf.numPages; n += 1) {
      const { fnArray, argsArray } = await (await pdf.getPage(n)).getOperatorList();
      pages.push(JSON.stringify([fnArray, argsArray]));
    }
    return pages;
  } finally {
    await task.destroy();
  }
}

test('the bytes given before the re-save draw every page as the re-saved document does', async (t) => {
  const pageLayouts = [{ contents: ['0 0 1 rg 0 0 10 10 re f'] }, { content: '0 1 0 rg 5 5 10 10 re f' }, { contents: ['1 0 0 rg 0 0 5 5 re f'] }];
  const stampedWith = async (useObjectStreams, indirectContents) => {
    const stamped = await stampPdf(await buildPdf(pageLayouts), [record(1, 35, 50, 460), record(3, 10, 10, 300), record(3, 40, 60, 300)]);
    const doc = await PDFDocument.load(stamped, { updateMetadata: false });
    if (indirectContents) {
      const node = doc.getPage(0).node;
      node.set(PDFName.of('Contents'), doc.context.register(node.get(PDFName.of('Contents'))));
    }
    return doc.save({ useObjectStreams });
  };
  const cases = [
    ['a cross-reference stream, content arrays in the pages', true, false],
    ['a cross-reference table, content arrays in the pages', false, false],
    ['a content array behind an indirect reference', true, true],
  ];
  for (const [name, useObjectStreams, indirectContents] of cases) {
    await t.test(name, async () => {
      const stamped = await stampedWith(useObjectStreams, indirectContents);
      let shown = null;
      const { data, records } = await extractStampRecords(stamped, { beforeResave: async (bytes) => { shown = bytes; } });
      assert.equal(records.length, 3);
      assert.deepEqual(Buffer.from(shown.subarray(0, stamped.length)), Buffer.from(stamped));
      const [fromShown, fromData, fromStamped] = await Promise.all([drawnPages(shown), drawnPages(data), drawnPages(stamped)]);
      assert.deepEqual(fromShown, fromData);
      assert.notDeepEqual(fromShown[0], fromStamped[0]);
      assert.equal(fromShown[1], fromStamped[1]);
    });
  }
});

test('a file whose end gives no cross-reference offset is re-saved before it is shown', async () => {
  const stamped = await stampPdf(await buildPdf([{ contents: ['0 0 1 rg 0 0 10 10 re f'] }]), [record(1, 35, 50, 460)]);
  const trailing = new Uint8Array([...stamped, ...new TextEncoder().encode('\ntrailing words\n')]);
  let called = false;
  const { records } = await extractStampRecords(trailing, { beforeResave: async () => { called = true; } });
  assert.equal(records.length, 1);
  assert.equal(called, false);
});

test('a name that spells the record key with #-escapes counts, other names do not', () => {
  const cases = [
    ['<< /VELMStampV1 (x) >>', true],
    ['<< /VELM#53tampV1 (x) >>', true],
    ['<< /#56ELMStamp#56#31 (x) >>', true],
    ['<< /VELM#53#74ampV1 (x) >>', true],
    ['<< /VELMStampV (x) >> VELMStampV1', false],
    ['<< /VELM#5tampV1 (x) >>', false],
    ['', false],
  ];
  for (const [text, expected] of cases) {
    assert.equal(mentionsRecordKey(new TextEncoder().encode(text)), expected, text);
  }
});
