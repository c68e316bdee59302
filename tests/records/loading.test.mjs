import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { PDFDict, PDFDocument, PDFName, PDFRef } from 'pdf-lib';
import { currentGenerations, loadPdfDocument } from '../../frontend/src/pdf-loading.js';
import { qpdfCheck } from './support.mjs';

const corpus = (name) => new Uint8Array(readFileSync(new URL(`../../../shared/realworld/${name}`, import.meta.url)));

// How many generations of each object number the document holds, for those held more than once.
function numbersHeldTwice(document) {
  const counts = new Map();
  for (const [ref] of document.context.enumerateIndirectObjects()) {
    counts.set(ref.objectNumber, (counts.get(ref.objectNumber) ?? 0) + 1);
  }
  return [...counts].filter(([, count]) => count > 1).map(([number]) => number);
}

test('an object number reused at generation 1 is held once, as the newest cross-reference has it', async (t) => {
  const cases = [
    ['qpdf-gen1.pdf', 8, 1],
    ['pdfium-generation_numbers1.pdf', 6, 1],
    ['pdfium-generation_numbers2.pdf', 6, 1],
    ['qpdf-incremental-2.pdf', undefined, undefined],
    ['qpdf-append-page-content.pdf', undefined, undefined],
  ];
  for (const [name, number, generation] of cases) {
    await t.test(name, async () => {
      const bytes = corpus(name);
      const document = await loadPdfDocument(bytes.slice(), { updateMetadata: false });
      assert.deepEqual(numbersHeldTwice(document), []);
      const generations = currentGenerations(bytes);
      for (const [ref] of document.context.enumerateIndirectObjects()) {
        const named = generations.get(ref.objectNumber);
        if (named !== undefined && named !== null) assert.equal(ref.generationNumber, named, `object ${ref.objectNumber}`);
      }
      if (number !== undefined) assert.ok(document.context.lookup(PDFRef.of(number, generation)));
      assert.match(qpdfCheck(await document.save({ updateFieldAppearances: false })), /No syntax or stream encoding errors found/);
    });
  }

  await t.test('the reference at generation 1 reaches the object of the update', async () => {
    const document = await loadPdfDocument(corpus('qpdf-gen1.pdf'), { updateMetadata: false });
    const fonts = document.getPage(0).node.Resources().lookup(PDFName.of('Font'), PDFDict);
    const font = fonts.lookup(PDFName.of('F1'), PDFDict);
    assert.equal(document.context.lookup(font.get(PDFName.of('BaseFont'))), PDFName.of('Times-Roman'));
  });
});

// A file of classic cross-reference sections, each { objects: { 'n g': text }, free: [n] }, the
// last the newest. `prev` may point a section's /Prev at another section (by index).
function incrementalPdf(sections, { prev } = {}) {
  let text = '%PDF-1.7\n';
  const starts = [];
  const prevOf = [];
  sections.forEach((section, index) => {
    const lines = [];
    for (const [key, body] of Object.entries(section.objects)) {
      const [number, generation] = key.split(' ').map(Number);
      lines.push([number, generation, text.length]);
      text += `${key} obj\n${body}\nendobj\n`;
    }
    starts.push(text.length);
    text += 'xref\n';
    for (const [number, generation, offset] of lines) {
      text += `${number} 1\n${String(offset).padStart(10, '0')} ${String(generation).padStart(5, '0')} n \n`;
    }
    for (const number of section.free ?? []) text += `${number} 1\n0000000000 00001 f \n`;
    prevOf.push(prev?.[index] ?? (index > 0 ? index - 1 : undefined));
    // Written at a fixed width and filled in once every section's offset is known.
    const prevEntry = prevOf[index] === undefined ? '' : ` /Prev @${index}@@@@@@@@`;
    text += `trailer\n<< /Size 9 /Root 1 0 R${prevEntry} >>\nstartxref\n${starts[index]}\n%%EOF\n`;
  });
  text = text.replace(/@(\d+)@{8}/g, (_, index) => String(starts[prevOf[Number(index)]]).padStart(10, '0'));
  return new TextEncoder().encode(text);
}

const catalog = {
  '1 0': '<< /Type /Catalog /Pages 2 0 R >>',
  '2 0': '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
  '3 0': '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Marker 4 1 R >>',
};

test('the generation kept is the one the newest section names, and unreadable sections keep the highest', async (t) => {
  const cases = [
    ['the newest section names generation 0 again', [
      { objects: { ...catalog, '4 1': '(older)' } },
      { objects: { '4 0': '(newer)' } },
    ], {}, 0],
    ['an update names generation 1 after the first freed it', [
      { objects: { ...catalog, '4 0': '(older)' } },
      { objects: {}, free: [4] },
      { objects: { '4 1': '(newer)' } },
    ], {}, 1],
    ['a chain of sections that loops', [
      { objects: { ...catalog, '4 0': '(older)' } },
      { objects: { '4 1': '(newer)' } },
    ], { prev: { 0: 1 } }, 1],
    ['a chain that loops back to the newest section', [
      { objects: { ...catalog, '4 1': '(older)' } },
      { objects: { '4 0': '(newer)' } },
    ], { prev: { 0: 1 } }, 0],
  ];
  for (const [name, sections, options, kept] of cases) {
    await t.test(name, async () => {
      const document = await loadPdfDocument(incrementalPdf(sections, options), { updateMetadata: false });
      assert.deepEqual(numbersHeldTwice(document), []);
      assert.ok(document.context.lookup(PDFRef.of(4, kept)), `generation ${kept} is kept`);
    });
  }

  await t.test('a file whose last offset points past its end', async () => {
    const bytes = incrementalPdf([{ objects: { ...catalog, '4 0': '(older)' } }, { objects: { '4 1': '(newer)' } }]);
    const text = new TextDecoder().decode(bytes).replace(/startxref\n\d+\n%%EOF\n$/, 'startxref\n99999\n%%EOF\n');
    const broken = new TextEncoder().encode(text);
    assert.equal(currentGenerations(broken), null);
    const document = await loadPdfDocument(broken, { updateMetadata: false });
    assert.deepEqual(numbersHeldTwice(document), []);
    assert.ok(document.context.lookup(PDFRef.of(4, 1)));
  });
});

test('a file that holds each number once saves as pdf-lib alone saves it', async () => {
  for (const name of ['pikepdf-outlines.pdf', 'pdfium-linearized.pdf', 'pypdf-commented.pdf']) {
    const bytes = corpus(name);
    const ours = await loadPdfDocument(bytes.slice(), { updateMetadata: false });
    const theirs = await PDFDocument.load(bytes.slice(), { updateMetadata: false });
    const options = { updateFieldAppearances: false };
    assert.deepEqual(Buffer.from(await ours.save(options)), Buffer.from(await theirs.save(options)), name);
  }
});
