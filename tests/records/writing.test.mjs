import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';
import { PDFArray, PDFDict, PDFDocument, PDFHexString, PDFName, PDFRawStream } from 'pdf-lib';
import { stampHeight, stampRecordText, writeStampToPage } from '../../frontend/src/records.js';
import {
  addStream,
  buildPdf,
  makeStampPng,
  pageContentTexts,
  previewViewports,
  record,
  redBox,
  renderPage,
  stampPdf,
  stampPng,
  popplerText,
  streamText,
} from './support.mjs';

const name = (text) => PDFName.of(text);
const round6 = (n) => Math.round(n * 1e6) / 1e6;

// The operands of the three cm lines of a stamp stream's text.
function stampMatrices(text) {
  const lines = text.split('\n');
  return lines.slice(1, 4).map((line) => line.split(' ').slice(0, 6).map(Number));
}

test('the stamp is stored as its stream, image and soft mask', async () => {
  const rec = record(1, 35, 50, 460, { extra: { kept: true } });
  const stamped = await stampPdf(await buildPdf([{ contents: ['2 0 0 2 0 0 cm', '0 0 1 rg 0 0 9 9 re f'] }]), [rec], makeStampPng());
  const doc = await PDFDocument.load(stamped);
  const { context } = doc;
  const page = doc.getPage(0).node;
  const contents = page.get(name('Contents'));
  assert.ok(contents instanceof PDFArray, '/Contents is a direct array');
  assert.equal(contents.size(), 5);

  const stream = context.lookup(contents.get(4));
  assert.deepEqual(stream.dict.keys().map(String), ['/Filter', '/VELMStampV1', '/Length']);
  assert.equal(stream.dict.get(name('Filter')), name('FlateDecode'));
  const key = stream.dict.get(name('VELMStampV1'));
  assert.ok(key instanceof PDFHexString);
  assert.equal(key.toString(), PDFHexString.fromText(stampRecordText(rec)).toString());
  assert.match(key.toString(), /^<FEFF007B0022[0-9A-F]+>$/);
  assert.equal(stream.dict.get(name('Length')).asNumber(), stream.contents.length);

  const text = inflateSync(stream.contents).toString('latin1');
  const lines = text.split('\n');
  assert.equal(lines.length, 7, 'six lines, each ended by a line feed');
  assert.equal(lines[6], '');
  assert.equal(lines[0], 'q');
  assert.match(lines[1], /^1 0 0 1 -?\d+(\.\d+)? -?\d+(\.\d+)? cm$/);
  assert.equal(lines[2], '1 0 0 1 0 0 cm');
  assert.match(lines[3], /^\d+(\.\d+)? 0 0 \d+(\.\d+)? 0 0 cm$/);
  assert.match(lines[4], /^\/\S+ Do$/);
  assert.equal(lines[5], 'Q');

  const xObjects = page.lookup(name('Resources'), PDFDict).lookup(name('XObject'), PDFDict);
  const imageRef = xObjects.get(name(lines[4].slice(1, -3)));
  const image = context.lookup(imageRef);
  // The image's dictionaries are pdf-lib's; what the file must hold is the stamp's samples, in
  // colour and a soft mask of its alpha.
  const mask = context.lookup(image.dict.get(name('SMask')));
  const rgb = inflateSync(image.contents);
  const alpha = inflateSync(mask.contents);
  assert.equal(rgb.length, 1997 * 788 * 3);
  assert.equal(alpha.length, 1997 * 788);
  assert.deepEqual([...rgb.subarray(3, 6)], [255, 0, 0]);
  // Colour is kept as it was, not premultiplied by the pixel's alpha.
  assert.deepEqual([alpha[0], alpha[1], alpha[2]], [0, 128, 255]);
});

test('worked placements convert from preview pixels to the page to six decimals', async (t) => {
  const cases = [
    ['unrotated Letter', {}, [24.137931, 632.336367], [317.241379, 125.180875], [1, 0]],
    ['/Rotate 90', { rotate: 90 }, [203.730796, 30.8], [404.8, 159.730796], [0, 1]],
    ['/Rotate 180', { rotate: 180 }, [587.862069, 159.663633], [317.241379, 125.180875], [-1, 0]],
    ['/Rotate 270', { rotate: 270 }, [408.269204, 761.2], [404.8, 159.730796], [0, -1]],
    ['/Rotate -90', { rotate: -90 }, [408.269204, 761.2], [404.8, 159.730796], [0, -1]],
    ['/UserUnit 2, drawn at its previewed size', { userUnit: 2 }, [23.8, 634.571657], [312.8, 123.428343], [1, 0]],
    ['view box [10 20 622 812]', { mediaBox: [10, 20, 622, 812] }, [34.137931, 652.336367], [317.241379, 125.180875], [1, 0]],
  ];
  const rec = record(1, 35, 50, 460);
  for (const [label, page, corner, size, [cos, sin]] of cases) {
    await t.test(label, async () => {
      const bytes = await buildPdf([page]);
      const [viewport] = await previewViewports(bytes);
      const doc = await PDFDocument.load(await stampPdf(bytes, [rec]));
      const texts = pageContentTexts(doc, 0);
      const [move, turn, scale] = stampMatrices(texts[texts.length - 1]);
      assert.deepEqual(move.map(round6), [1, 0, 0, 1, ...corner]);
      assert.deepEqual(turn, [cos, sin, 0 - sin, cos, 0, 0]);
      assert.deepEqual([scale[0], scale[3]].map(round6), size);

      // The stamp's corners, taken back into the preview, are the box that was shown.
      const toPreview = (u, v) => {
        const x = u * cos * scale[0] - v * sin * scale[3] + move[4];
        const y = u * sin * scale[0] + v * cos * scale[3] + move[5];
        return viewport.convertToViewportPoint(x, y).map(round6);
      };
      const h = round6(stampHeight(460));
      assert.deepEqual(toPreview(0, 0), [35, round6(50 + h)]);
      assert.deepEqual(toPreview(1, 1), [495, 50]);
    });
  }
});

test('the page\'s content is made ready for stamps', async (t) => {
  await t.test('a single content stream becomes an array, enclosed', async () => {
    const doc = await PDFDocument.load(await stampPdf(await buildPdf([{ content: '1 0 0 rg 0 0 5 5 re f' }]), [record(1, 1, 1, 300)]));
    const texts = pageContentTexts(doc, 0);
    assert.deepEqual(texts.slice(0, 3), ['q\n', '1 0 0 rg 0 0 5 5 re f', 'Q\n']);
    assert.equal(texts.length, 4);
  });

  await t.test('a page without /Contents gets an array of its stamps only', async () => {
    const doc = await PDFDocument.load(await stampPdf(await buildPdf([{}]), [record(1, 1, 1, 300), record(1, 9, 9, 300)]));
    const texts = pageContentTexts(doc, 0);
    assert.equal(texts.length, 2);
    assert.ok(texts.every((text) => text.startsWith('q\n1 0 0 1 ')));
    assert.match(texts[0], /\/Stamp1 Do/);
    assert.match(texts[1], /\/Stamp2 Do/);
  });

  await t.test('inherited resources are set on the page, with its stamp images', async () => {
    const doc = await PDFDocument.create();
    const page = doc.addPage();
    const logo = addStream(doc, '', { Type: 'XObject', Subtype: 'Form', BBox: [0, 0, 1, 1] });
    doc.catalog.Pages().set(name('Resources'), doc.context.obj({ XObject: { Logo: logo, Stamp1: logo } }));
    page.node.delete(name('Resources'));
    page.node.set(name('Contents'), doc.context.obj([addStream(doc, 'q /Logo Do Q')]));
    const stamped = await PDFDocument.load(await stampPdf(await doc.save(), [record(1, 1, 1, 300)]));
    const xObjects = stamped.getPage(0).node.get(name('Resources')).lookup(name('XObject'), PDFDict);
    assert.deepEqual(xObjects.keys().map(String), ['/Logo', '/Stamp1', '/Stamp2']);
    assert.ok(stamped.context.lookup(xObjects.get(name('Stamp2'))).dict.get(name('SMask')));
    assert.deepEqual(pageContentTexts(stamped, 0)[0], 'q /Logo Do Q');
  });

  await t.test('a content stream that the library cannot parse stays in the page, enclosed', async () => {
    // Its endstream is misspelt: the library keeps the object as the file's own bytes, and
    // poppler still shows its text, as in the original.
    const original = readFileSync(new URL('../../../shared/realworld/qpdf-bad24.pdf', import.meta.url));
    const stamped = await stampPdf(original, [record(1, 300, 400, 200)]);
    const doc = await PDFDocument.load(stamped);
    const array = doc.getPage(0).node.get(name('Contents'));
    assert.equal(array.size(), 4);
    assert.equal(String(array.get(1)), '4 0 R');
    assert.deepEqual([streamText(doc, array.get(0)), streamText(doc, array.get(2))], ['q\n', 'Q\n']);
    assert.match(popplerText(original), /Potato/);
    assert.match(popplerText(stamped), /Potato/);
  });

  await t.test('the same two save-restore streams serve every stamped page', async () => {
    const bytes = await buildPdf([{ content: 'BT ET' }, { content: 'BT ET' }]);
    const doc = await PDFDocument.load(await stampPdf(bytes, [record(1, 1, 1, 300), record(2, 1, 1, 300)]));
    const array = (i) => doc.getPage(i).node.get(name('Contents'));
    assert.equal(String(array(0).get(0)), String(array(1).get(0)));
    assert.equal(String(array(0).get(2)), String(array(1).get(2)));
  });
});

// Where the rendered stamp lands, in pixels of a 72 dpi rendering of an unrotated page.
async function renderedStampBox(pages, rec) {
  const bytes = await buildPdf(pages);
  const stamped = await stampPdf(bytes, [rec]);
  return redBox(renderPage(stamped, rec.page));
}

function assertBoxNear(actual, rec, s = 1.45) {
  const expected = { left: rec.x / s, top: rec.y / s, right: (rec.x + rec.w) / s, bottom: (rec.y + stampHeight(rec.w)) / s };
  for (const side of Object.keys(expected)) {
    assert.ok(Math.abs(actual[side] - expected[side]) <= 1.5, `${side}: ${actual[side]} is not near ${expected[side]}`);
  }
}

test('the stamp lands where the record says whatever state the page content leaves', async (t) => {
  const rec = record(1, 100, 200, 400);
  const cases = [
    ['a cm outside any pair', ['0.5 0 0 0.5 0 0 cm']],
    ['a cm and an unclosed q', ['0.5 0 0 0.5 0 0 cm q 1 0 0 1 40 40 cm']],
    ['a surplus Q', ['Q 0.5 0 0 0.5 100 0 cm', '0 0 1 rg 0 0 10 10 re f']],
    ['a surplus Q, then an unclosed q', ['Q 0.5 0 0 0.5 0 0 cm q q 2 0 0 2 0 0 cm']],
  ];
  for (const [label, contents] of cases) {
    await t.test(label, async () => assertBoxNear(await renderedStampBox([{ contents }], rec), rec));
  }

  await t.test('rotated pages too', async () => {
    const bytes = await buildPdf([{ rotate: 90, contents: ['0.5 0 0 0.5 0 0 cm q'] }]);
    const stamped = await stampPdf(bytes, [rec]);
    assertBoxNear(redBox(renderPage(stamped, 1)), rec, 900 / 792);
  });
});

test('a /Contents array shared by two pages is not changed for the other page', async () => {
  const doc = await PDFDocument.create();
  const shared = doc.context.register(doc.context.obj([addStream(doc, '0 0 1 rg 0 0 20 20 re f')]));
  for (let i = 0; i < 2; i += 1) doc.addPage().node.set(name('Contents'), shared);
  const stamped = await stampPdf(await doc.save(), [record(1, 35, 50, 460)]);

  const reread = await PDFDocument.load(stamped);
  assert.equal(pageContentTexts(reread, 1).length, 1);
  assert.equal(redBox(renderPage(stamped, 2)), null);
  assertBoxNear(redBox(renderPage(stamped, 1)), record(1, 35, 50, 460));
});

test('a stamp that cannot be written fails clearly and leaves the document as it was', async (t) => {
  const bytes = await buildPdf([{ content: 'BT ET' }]);
  const [viewport] = await previewViewports(bytes);
  const cases = [
    ['a page the document does not have', (doc, image) => writeStampToPage(doc, record(2, 1, 1, 300), viewport, image), /There is no page 2 in this document of 1 pages/],
    ['an image of another document', async (doc) => {
      const other = await PDFDocument.create();
      writeStampToPage(doc, record(1, 1, 1, 300), viewport, await other.embedPng(stampPng));
    }, /must be embedded in the document being stamped/],
    ['PNG bytes instead of an embedded image', (doc) => writeStampToPage(doc, record(1, 1, 1, 300), viewport, stampPng), /must be embedded/],
    ['a position that is not a number', (doc, image) => writeStampToPage(doc, record(1, NaN, 1, 300), viewport, image), /Cannot write NaN as a PDF number/],
  ];
  for (const [label, write, message] of cases) {
    await t.test(label, async () => {
      const doc = await PDFDocument.load(bytes);
      const image = await doc.embedPng(stampPng);
      writeStampToPage(doc, record(1, 5, 5, 300), viewport, image);
      await assert.rejects(async () => write(doc, image), message);
      const saved = await PDFDocument.load(await doc.save());
      const texts = pageContentTexts(saved, 0);
      assert.equal(texts.length, 4, 'the earlier stamp is still there and nothing was added');
      const xObjects = saved.getPage(0).node.get(name('Resources')).lookup(name('XObject'), PDFDict);
      assert.deepEqual(xObjects.keys().map(String), ['/Stamp1']);
    });
  }
});
