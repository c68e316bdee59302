import test from 'node:test';
import assert from 'node:assert/strict';
import { PDFDict, PDFDocument, PDFName, PDFRef } from 'pdf-lib';
import { extractStampRecords } from '../../frontend/src/records.js';
import { buildPdf, decodedObjectTexts, imageCount, record, stampPdf } from './support.mjs';

const named = (page, x, approver) => record(page, x, 50, 300, { values: { until: '2025-01-31', approver, authorized: '2024-12-01' } });

test('a stamp edited or removed leaves nothing of its old self in the next saved file', async () => {
  const base = await buildPdf([{ contents: ['0 0 1 rg 0 0 10 10 re f'] }, { content: '0 1 0 rg 5 5 10 10 re f' }]);
  const saved = await stampPdf(base, [named(1, 10, 'Olivia Oldname'), named(1, 40, 'Rémy Removed'), named(2, 10, 'Kept Keeper')]);

  const { data, records } = await extractStampRecords(saved);
  assert.equal(await imageCount(data), 0, 'the reopened working copy holds no stamp image');
  records[0].values = { ...records[0].values, approver: 'Nadia Newname' };
  records.splice(1, 1);
  const resaved = await stampPdf(data, records);

  const texts = await decodedObjectTexts(resaved);
  for (const gone of ['Olivia Oldname', 'Rémy Removed']) {
    assert.ok(!texts.some((text) => text.includes(gone)), `${gone} is nowhere in the file`);
  }
  assert.ok(texts.some((text) => text.includes('Nadia Newname')));
  assert.equal(await imageCount(resaved), 2);
  assert.deepEqual((await extractStampRecords(resaved)).records, records);
});

test('ten cycles of reopen, edit and save keep the file at the size of the original and its stamps', async () => {
  const base = await buildPdf([{ contents: ['0 0 1 rg 0 0 10 10 re f'] }, { contents: ['1 0 0 rg 0 0 5 5 re f'] }]);
  let bytes = await stampPdf(base, [named(1, 10, 'Cycle 00'), named(2, 20, 'Cycle 00')]);
  const sizes = [];
  for (let cycle = 1; cycle <= 10; cycle += 1) {
    const { data, records } = await extractStampRecords(bytes);
    assert.equal(records.length, 2);
    for (const rec of records) rec.values = { ...rec.values, approver: `Cycle ${String(cycle).padStart(2, '0')}` };
    bytes = await stampPdf(data, records);
    sizes.push(bytes.length);
    assert.equal(await imageCount(bytes), 2, `cycle ${cycle}`);
  }
  // The record texts keep their length; what differs is how well their objects compress.
  assert.ok(Math.max(...sizes) - Math.min(...sizes) < 200, `sizes ${sizes.join(', ')}`);
});

test('a stamp on a page whose resources other pages share leaves nothing in them', async () => {
  const doc = await PDFDocument.create();
  const shared = doc.context.register(doc.context.obj({ XObject: {} }));
  for (const text of ['0 0 1 rg 0 0 10 10 re f', '0 1 0 rg 0 0 10 10 re f']) {
    const page = doc.addPage([612, 792]);
    page.node.set(PDFName.of('Resources'), shared);
    page.node.set(PDFName.of('Contents'), doc.context.obj([doc.context.register(doc.context.flateStream(text))]));
  }
  const stamped = await stampPdf(await doc.save(), [named(1, 10, 'Shared Resources')]);
  const { data, records } = await extractStampRecords(stamped);
  assert.equal(records.length, 1);
  assert.equal(await imageCount(data), 0);
  assert.ok(!(await decodedObjectTexts(data)).some((text) => text.includes('Shared Resources')));
  const reopened = await PDFDocument.load(data);
  for (const page of reopened.getPages()) {
    assert.deepEqual(page.node.Resources().lookup(PDFName.of('XObject'), PDFDict).keys(), []);
  }
});

test('what remaining content still uses stays', async (t) => {
  await t.test('an image that the page\'s own content paints as well', async () => {
    const base = await buildPdf([{ contents: ['q 10 0 0 10 0 0 cm /Stamp1 Do Q'] }]);
    const stamped = await stampPdf(base, [named(1, 10, 'Shared Image')]);
    const { data } = await extractStampRecords(stamped);
    const doc = await PDFDocument.load(data);
    const xObjects = doc.getPage(0).node.Resources().lookup(PDFName.of('XObject'), PDFDict);
    assert.ok(xObjects.get(PDFName.of('Stamp1')) instanceof PDFRef);
    assert.equal(await imageCount(data), 1);
  });

  await t.test('an image that another page paints from its own resources', async () => {
    const stamped = await stampPdf(await buildPdf([{ contents: ['BT ET'] }, { contents: ['q 9 0 0 9 0 0 cm /Borrowed Do Q'] }]), [named(1, 10, 'Lent Image')]);
    const doc = await PDFDocument.load(stamped);
    const image = doc.getPage(0).node.Resources().lookup(PDFName.of('XObject'), PDFDict).get(PDFName.of('Stamp1'));
    doc.getPage(1).node.set(PDFName.of('Resources'), doc.context.obj({ XObject: { Borrowed: image } }));
    const { data, records } = await extractStampRecords(await doc.save());
    assert.equal(records.length, 1);
    assert.equal(await imageCount(data), 1);
  });

  await t.test('everything a page paints from when some of its content cannot be read', async () => {
    const stamped = await stampPdf(await buildPdf([{ contents: ['BT ET'] }]), [named(1, 10, 'Unread Page')]);
    const doc = await PDFDocument.load(stamped);
    const broken = doc.context.flateStream('BT ET');
    broken.dict.set(PDFName.of('Filter'), PDFName.of('NoSuchDecode'));
    doc.getPage(0).node.Contents().insert(0, doc.context.register(broken));
    const { data, records } = await extractStampRecords(await doc.save());
    assert.equal(records.length, 1);
    assert.equal(await imageCount(data), 1);
  });
});
