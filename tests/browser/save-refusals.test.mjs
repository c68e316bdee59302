// Saves that are refused although the user did everything right, in Chromium against the
// loopback server's bridge: damaged originals from which pdf-lib would write a file that differs
// from what the preview showed, read back before the dialog; and more stamps than one file may
// hold, refused before the save starts. Each writes nothing and keeps the stamps.
import test from 'node:test';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fillFields, pdfWithRecords, stampRecord, withRecords } from './workspace-flow.mjs';
import { openSavingApp, expectNothingSaved } from './save-flow.mjs';

const filled = { until: '2027-03-31', approver: 'Dana Reviewer', authorized: '2026-11-30' };

const realworld = (name) => new Uint8Array(readFileSync(new URL(`../../../shared/realworld/${name}`, import.meta.url)));

// One page whose content stream has no /Length and a second text line that holds the word
// "endstream": the renderer ends the stream there and shows one line, pdf-lib reads on to the
// stream's real end and would write both lines.
function pdfWithUnmeasuredStream() {
  const content = 'BT /F1 18 Tf 72 720 Td (Upstream approval of the contract) Tj 0 -30 Td (Ledger endstream total 4,200) Tj ET';
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents [4 0 R] >>',
    `<< >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  let text = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const at = text.length;
    text += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  text += offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join('');
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(text, 'latin1');
}

const notSaved = (difference) => `Stamping failed: The document could not be saved correctly: ${difference}.`;

const cases = [
  {
    name: 'object numbers of 2^31 and above, which no reader opens once written',
    file: () => realworld('pdfium-bug_455199.pdf'),
    setup: (page) => fillFields(page, filled),
    chosen: (folder) => path.join(folder, 'big-numbers.pdf'),
    status: () => notSaved('the saved file could not be opened (Invalid Root reference.)'),
    dialogShown: false,
    unsaved: true,
  },
  {
    name: 'one object defined twice, where pdf-lib takes the copy the preview does not show',
    file: () => realworld('pdfium-bug_332462378.pdf'),
    setup: (page) => fillFields(page, filled),
    chosen: (folder) => path.join(folder, 'twice.pdf'),
    status: () => notSaved('page 1 would show other content than the original'),
    dialogShown: false,
    unsaved: true,
  },
  {
    name: 'a content stream without /Length',
    file: () => pdfWithUnmeasuredStream(),
    setup: (page) => fillFields(page, filled),
    chosen: (folder) => path.join(folder, 'unmeasured.pdf'),
    status: () => notSaved('page 1 would show other content than the original'),
    dialogShown: false,
    unsaved: true,
  },
  {
    name: 'a page tree that names one page twice, with a stamp on that page',
    file: () => withRecords(realworld('qpdf-xref-compressed-in-compressed.pdf'), [stampRecord(28, 40, 60, 300)]),
    chosen: (folder) => path.join(folder, 'named-twice.pdf'),
    status: () => notSaved('page 28 is the same page as page 8, so its stamps would show on both'),
    dialogShown: false,
    unsaved: false,
  },
  {
    name: 'more stamps than the page can hold in one file, refused before the save starts',
    file: () => pdfWithRecords(Array.from({ length: 10000 }, (_, i) => stampRecord(1, (i * 7) % 300, (i * 11) % 600, 200))),
    chosen: (folder) => path.join(folder, 'ten-thousand.pdf'),
    status: () => /^Too many stamps to save at once: this document can be saved with at most (\d{1},\d{3}) stamps, and it has 10,000\. Remove some and save again\.$/,
    dialogShown: false,
    unsaved: false,
    neverBusy: true,
  },
];

test('a save whose file would not be what the user placed writes nothing and keeps the stamps', async (t) => {
  const app = await openSavingApp(t);
  for (const entry of cases) await t.test(entry.name, (t) => expectNothingSaved(t, app, entry));
});
