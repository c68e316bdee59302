// Real documents of the kinds users bring: several pages, content arrays, object streams and
// linearized files.
import test from 'node:test';
import { saveRealDocument } from './real-documents.mjs';

for (const [name, kind] of [
  ['pysample-pdflatex-4-pages.pdf', 'several pages'],
  ['pypdf-crazyones.pdf', 'a content array'],
  ['pikepdf-outlines.pdf', 'object streams'],
  ['pdfium-linearized.pdf', 'linearized'],
]) {
  test(`${name} (${kind}) is saved whole with exactly the stamps placed`, (t) => saveRealDocument(t, name));
}
