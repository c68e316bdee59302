// Real documents with incremental updates, rotated pages and forms. A file of their own, apart
// from the other kinds, so that each file ends within a test file's time on a loaded machine.
import test from 'node:test';
import { saveRealDocument } from './real-documents.mjs';

for (const [name, kind] of [
  ['pypdf-commented.pdf', 'an incremental update'],
  ['pdflib-with_update_sections.pdf', 'incremental updates with a form'],
  ['pdfjs-hello_world_rotated.pdf', 'pages of every rotation'],
  ['pypdf-form_evince.pdf', 'a form'],
  ['pdfium-annotiter.pdf', 'a form over several pages'],
]) {
  test(`${name} (${kind}) is saved whole with exactly the stamps placed`, (t) => saveRealDocument(t, name));
}
