// A one-off survey over every PDF of ../shared/realworld (not part of make test): each file is
// opened as the page opens it (records read, then PDF.js), stamped on its first and last page as
// the save stamps, saved, and the saved file checked: qpdf finds nothing new, it reopens with
// exactly the stamps placed and as many pages, and poppler draws its pages, stamps taken out,
// as the original. The stamped file is read back first as the save reads it before its dialog;
// a file that would not be what was placed is refused at save as the save refuses it. Prints one
// line a file and the totals.
//   node --import ./tests/support/polyfills.mjs tools/realworld-survey.mjs [NAME-FILTER]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { extractStampRecords, writeStampToPage } from '../frontend/src/records.js';
import { loadPdfDocument } from '../frontend/src/pdf-loading.js';
import { startStampedPdfCheck } from '../frontend/src/save-check.js';
import { previewViewport } from '../frontend/src/geometry.js';
import { stampHeight } from '../frontend/src/artwork.js';
import { renderPages, stampPng } from '../tests/records/support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const corpus = path.join(root, '..', 'shared', 'realworld');
const scratch = mkdtempSync(path.join(tmpdir(), 'velm-survey-'));
// Pages drawn and compared per file; the rest are only counted.
const COMPARED_PAGES = 12;

function qpdfFindings(bytes) {
  const file = path.join(scratch, 'check.pdf');
  writeFileSync(file, bytes);
  let report;
  try {
    report = execFileSync('qpdf', ['--check', file], { encoding: 'utf8', stdio: 'pipe', timeout: 60000 });
  } catch (failure) {
    report = `${failure.stdout}\n${failure.stderr}`;
  }
  return new Set(report.split('\n')
    .filter((line) => /WARNING|ERROR|error|damaged/.test(line) && !/may still contain|qpdf cannot detect/.test(line))
    .map((line) => line.replaceAll(file, 'FILE').replace(/\d+/g, '#')));
}

function drawn(bytes) {
  try {
    return renderPages(bytes, 18).slice(0, COMPARED_PAGES);
  } catch {
    return null;
  }
}

const options = (data) => ({ data: data.slice(), isEvalSupported: false, verbosity: 0, stopAtErrors: false });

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
    return ['refused at open', failure.message];
  }
  const task = pdfjs.getDocument(options(extracted.data));
  let records;
  try {
    const document = await task.promise;
    const last = document.numPages;
    const first = await document.getPage(1);
    await first.getOperatorList();
    const lastPage = await document.getPage(last);
    records = [placed(1, previewViewport(first), values), placed(last, previewViewport(lastPage), values)];
    records.viewports = [previewViewport(first), previewViewport(lastPage)];
    records.pageCount = last;
  } catch (failure) {
    await task.destroy();
    return ['refused at open', failure.message];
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
    return ['refused at save', failure.message];
  } finally {
    await readBack.close();
  }

  const problems = [];
  const before = qpdfFindings(original);
  const added = [...qpdfFindings(saved)].filter((finding) => !before.has(finding));
  if (added.length > 0) problems.push(`qpdf: ${added[0]}`);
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
    const differs = want.findIndex((page, index) => !got[index] || !page.rgb.equals(got[index].rgb));
    if (differs >= 0) problems.push(`poppler draws page ${differs + 1} otherwise`);
  }
  return problems.length === 0 ? ['saved right', ''] : ['wrong', problems.join('; ')];
}

const filter = process.argv[2] ?? '';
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
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
console.log(`\n${names.length} files: ${[...totals].map(([kind, count]) => `${count} ${kind}`).join(', ')}`);
