// Real documents of the kinds users bring: several pages, content arrays, object streams,
// linearized files, incremental updates, rotated pages and forms.
import test from 'node:test';
import { saveRealDocument } from './real-documents.mjs';

for (const [name, kind] of [
  ['pysample-pdflatex-4-pages.pdf', 'several pages'],
  ['pypdf-crazyones.pdf', 'a content array'],
  ['pikepdf-outlines.pdf', 'object streams'],
  ['pdfium-linearized.pdf', 'linearized'],
  ['pypdf-commented.pdf', 'an incremental update'],
  ['pdflib-with_update_sections.pdf', 'incremental updates with a form'],
  ['pdfjs-hello_world_rotated.pdf', 'pages of every rotation'],
  ['pypdf-form_evince.pdf', 'a form'],
  ['pdfium-annotiter.pdf', 'a form over several pages'],
]) {
  test(`${name} (${kind}) is saved whole with exactly the stamps placed`, (t) => saveRealDocument(t, name));
}
