// Real documents whose incremental updates reuse an object number at generation 1 while the
// generation-0 object still stands: saved, they must still be whole.
import test from 'node:test';
import { saveRealDocument } from './real-documents.mjs';

for (const name of [
  'pdfium-generation_numbers1.pdf',
  'pdfium-generation_numbers2.pdf',
  'qpdf-gen1.pdf',
  'qpdf-incremental-2.pdf',
  'qpdf-append-page-content.pdf',
]) {
  test(`${name}, generation 1 beside generation 0, is saved whole with exactly the stamps placed`, (t) => saveRealDocument(t, name));
}
