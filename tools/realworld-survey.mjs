// A one-off survey over every PDF of ../shared/realworld (not part of make test): each file is
// opened as the page opens it (records read, then PDF.js draws its first page as the preview
// does), stamped on its first and last page as the save stamps (on its first alone when the
// preview cannot draw its last), saved, and the saved file checked: qpdf finds nothing new, it reopens with
// exactly the stamps placed and as many pages, and poppler draws its pages, stamps taken out,
// as the original. The stamped file is read back first as the save reads it before its dialog;
// a file that would not be what was placed is refused at save as the save refuses it. Prints one
// line a file and the totals.
// A damaged original is judged by what PDF.js, the editor's own view, shows of it: where poppler
// draws a page of it otherwise than of the saved file, or qpdf cannot read it at all, the file
// counts as "saved as shown" when PDF.js draws the saved file's pages as the original's.
//   node --import ./tests/support/polyfills.mjs tools/realworld-survey.mjs [NAME-FILTER] [--hashes FILE]
// With --hashes, the SHA-256 of every file saved is written to FILE, one "hash name" a
// line, so that two runs (before and after a change) can be compared with diff.
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { extractStampRecords, writeStampToPage } from '../frontend/src/records.js';
import { loadPdfDocument } from '../frontend/src/pdf-loading.js';
import { pageDrawing, startStampedPdfCheck } from '../frontend/src/save-check.js';
import { previewViewport } from '../frontend/src/geometry.js';
import { messageOf } from '../frontend/src/state.js';
import { stampHeight } from '../frontend/src/artwork.js';
import { renderPages, stampPng } from '../tests/records/support.mjs';
import { qpdfFindings } from '../tests/support/qpdf-findings.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const corpus = path.join(root, '..', 'shared', 'realworld');
const scratch = mkdtempSync(path.join(tmpdir(), 'velm-survey-'));

function qpdfOf(bytes) {
  const file = path.join(scratch, 'check.pdf');
  writeFileSync(file, bytes);
  return qpdfFindings(file);
}

function drawn(bytes) {
  try {
    return renderPages(bytes, 18);
  } catch {
    return null;
  }
}

// As the page gives them, with the standard fonts it serves.
const standardFontDataUrl = `${path.join(root, 'node_modules', 'pdfjs-dist', 'standard_fonts')}/`;
const options = (data) => ({ data: data.slice(), isEvalSupported: false, verbosity: 0, stopAtErrors: false, standardFontDataUrl });

// Whether PDF.js draws each of `pageNumbers` of `after` as of `before`.
async function drawnAlikeByPdfjs(before, after, pageNumbers) {
  const tasks = [pdfjs.getDocument(options(before)), pdfjs.getDocument(options(after))];
  try {
    const [a, b] = await Promise.all(tasks.map((task) => task.promise));
    for (const number of pageNumbers) {
      const [x, y] = await Promise.all([pageDrawing(a, number), pageDrawing(b, number)]);
      if (x.ops.length !== y.ops.length || x.ops.some((op, k) => op !== y.ops[k])) return false;
    }
    return true;
  } catch {
    return false;
  } finally {
    await Promise.all(tasks.map((task) => task.destroy()));
  }
}

// Draws the page as the preview draws it, which fails where the page's content cannot be read,
// although its list of operators can be had.
async function drawnAsShown(document, page) {
  const viewport = previewViewport(page);
  const canvas = document.canvasFactory.create(Math.ceil(viewport.width), Math.ceil(viewport.height));
  try {
    await page.render({ canvasContext: canvas.context, viewport }).promise;
  } finally {
    document.canvasFactory.destroy(canvas);
  }
}

// A stamp placed as the page places it: the default box clamped into the page.
function placed(page, viewport, values) {
  const w = Math.min(460, viewport.width, (viewport.height * 1997) / 788);
  const x = Math.max(0, Math.min(35, viewport.width - w));
  const y = Math.max(0, Math.min(50, viewport.height - stampHeight(w)));
  return { version: 1, page, x, y, w, values };
}

const values = { until: '2027-03-31', approver: 'Dana Reviewer', authorized: '2026-11-30' };

async function survey(name) {
  const original = new Uint8Array(readFileSync(path.join(corpus, name)));
  let extracted;
  try {
    extracted = await extractStampRecords(original);
  } catch (failure) {
    return ['refused at open', messageOf(failure)];
  }
  const task = pdfjs.getDocument(options(extracted.data));
  let records;
  try {
    const document = await task.promise;
    const last = document.numPages;
    const first = await document.getPage(1);
    await drawnAsShown(document, first);
    const lastPage = await document.getPage(last);
    // A page that the preview cannot draw cannot be shown to take a stamp.
    const lastShown = await drawnAsShown(document, lastPage).then(() => true, () => false);
    const pages = lastShown ? [first, lastPage] : [first];
    records = pages.map((page) => placed(page.pageNumber, previewViewport(page), values));
    records.viewports = pages.map((page) => previewViewport(page));
    records.pageCount = last;
  } catch (failure) {
    await task.destroy();
    return ['refused at open', messageOf(failure)];
  }
  await task.destroy();

  let saved;
  const readBack = startStampedPdfCheck({
    records,
    workingBytes: extracted.data,
    openPdf: (data) => pdfjs.getDocument({ ...options(data), maxImageSize: 1 }).promise,
  });
  try {
    const document = await loadPdfDocument(extracted.data.slice(), { updateMetadata: false });
    const imageRefs = [];
    for (const [index, record] of records.entries()) {
      const image = await document.embedPng(stampPng);
      writeStampToPage(document, record, records.viewports[index], image);
      imageRefs.push(image.ref);
    }
    const pageRefs = document.getPages().map((page) => page.ref);
    saved = await document.save({ updateFieldAppearances: false });
    const difference = await readBack.difference(saved, pageRefs, imageRefs);
    if (difference !== null) return ['refused at save', `The document could not be saved correctly: ${difference}.`];
  } catch (failure) {
    return ['refused at save', messageOf(failure)];
  } finally {
    await readBack.close();
  }

  const problems = [];
  // Readers that read a damaged original otherwise than PDF.js does.
  const otherReadings = [];
  const before = qpdfOf(original);
  const added = [...qpdfOf(saved).findings].filter((finding) => !before.findings.has(finding));
  if (added.length > 0 && before.readable) problems.push(`qpdf: ${added[0]}`);
  if (added.length > 0 && !before.readable) otherReadings.push('qpdf cannot read the original');
  let reopened;
  try {
    reopened = await extractStampRecords(saved);
  } catch (failure) {
    return ['wrong', `cannot reopen: ${failure.message}`];
  }
  if (JSON.stringify(reopened.records) !== JSON.stringify(records)) {
    problems.push(`records: ${reopened.records.length} of ${records.length} back`);
  }
  const check = pdfjs.getDocument(options(saved));
  try {
    const document = await check.promise;
    if (document.numPages !== records.pageCount) problems.push(`pages: ${document.numPages} for ${records.pageCount}`);
  } catch (failure) {
    problems.push(`PDF.js cannot open the saved file: ${failure.message}`);
  } finally {
    await check.destroy();
  }
  const want = drawn(original);
  const got = drawn(reopened.data);
  if (want && !got) problems.push('poppler cannot draw the saved file');
  if (want && got) {
    let differing = want.flatMap((page, index) => (!got[index] || !page.rgb.equals(got[index].rgb) ? [index + 1] : []));
    // Poppler draws a few pages otherwise from one run to the next (pdfjs-issue6127.pdf's first
    // page, in three ways): a page that it does not draw alike in a few more drawings of the
    // original tells nothing.
    for (let tries = 0; tries < 4 && differing.length > 0; tries += 1) {
      const again = drawn(original);
      differing = differing.filter((number) => again?.[number - 1]?.rgb.equals(want[number - 1].rgb));
    }
    const damaged = !before.readable || before.findings.size > 0;
    if (differing.length > 0 && damaged && (await drawnAlikeByPdfjs(extracted.data, reopened.data, differing))) {
      otherReadings.push(`poppler draws page ${differing[0]} of the damaged original otherwise than PDF.js`);
    } else if (differing.length > 0) {
      problems.push(`poppler draws page ${differing[0]} otherwise`);
    }
  }
  if (problems.length === 0 && otherReadings.length > 0) return ['saved as shown', otherReadings.join('; '), saved];
  return problems.length === 0 ? ['saved right', '', saved] : ['wrong', problems.join('; ')];
}

const argv = process.argv.slice(2);
const hashesAt = argv.indexOf('--hashes');
const hashFile = hashesAt >= 0 ? argv.splice(hashesAt, 2)[1] : null;
const filter = argv[0] ?? '';
const hashes = [];
const names = readdirSync(corpus).filter((name) => name.endsWith('.pdf') && name.includes(filter)).sort();
const totals = new Map();
try {
  for (const name of names) {
    let outcome;
    try {
      outcome = await survey(name);
    } catch (failure) {
      outcome = ['wrong', `survey failed: ${failure.message}`];
    }
    totals.set(outcome[0], (totals.get(outcome[0]) ?? 0) + 1);
    console.log(`${outcome[0].padEnd(16)} ${name}${outcome[1] ? `  (${outcome[1]})` : ''}`);
    if (outcome[2]) hashes.push(`${createHash('sha256').update(outcome[2]).digest('hex')} ${name}`);
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
if (hashFile) writeFileSync(hashFile, `${hashes.join('\n')}\n`);
console.log(`\n${names.length} files: ${[...totals].map(([kind, count]) => `${count} ${kind}`).join(', ')}`);
