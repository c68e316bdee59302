// Reads a stamped PDF back before it is written, the way a reopen and a viewer would read it.
// pdf-lib writes what it understood of the working copy; a damaged original can make that
// differ from what the renderer shows (an object defined twice, a stream without its length,
// a page named twice in the page tree), and some originals make pdf-lib write a file that no
// reader opens. The check compares the stamped file with the working copy as the renderer
// shows it and names the first difference it finds.
import { PDFArray, PDFDocument, PDFName, PDFParser } from 'pdf-lib';
import { OPS } from 'pdfjs-dist';
import { recordOfElement, stampRecordText } from './records.js';
import { messageOf } from './state.js';

const CONTENTS = PDFName.of('Contents');
// Objects parsed between two pauses, so that the page stays responsive on a large file.
const OBJECTS_PER_TURN = 500;

/** A save whose file would not give back what the user placed; its message says what differed. */
export class StampedPdfMismatch extends Error {
  constructor(difference) {
    super(`The document could not be saved correctly: ${difference}.`);
    this.name = 'StampedPdfMismatch';
  }
}

// pdf-lib's load, with every stream a view of the given bytes instead of a copy: the stamped
// file is read back while it is held for writing, and its images need not be held twice.
async function loadWithoutCopies(bytes) {
  const parser = PDFParser.forBytesWithOptions(bytes, OBJECTS_PER_TURN);
  const stream = parser.bytes;
  stream.slice = (start, end) => stream.bytes.subarray(start, end);
  // What PDFDocument.load makes of the parsed objects, with the document information untouched.
  return new PDFDocument(await parser.parseDocument(), false, false);
}

// What the editor's reader finds in the stamped file: each page's object and the records in
// its content array, page by page, as a reopen would take them out.
function readPages(document) {
  const { context } = document;
  return document.getPages().map((page, index) => {
    const contents = context.lookup(page.node.get(CONTENTS));
    const records = [];
    if (contents instanceof PDFArray) {
      for (let s = 0; s < contents.size(); s += 1) {
        const found = recordOfElement(context, contents.get(s), index + 1);
        if (found !== undefined) records.push(stampRecordText(found.record));
      }
    }
    return { ref: page.ref, records };
  });
}

const sameRef = (pdfjsRef, ref) => pdfjsRef !== null && pdfjsRef !== undefined
  && pdfjsRef.num === ref.objectNumber && pdfjsRef.gen === ref.generationNumber;

// The renderer's operators of a page that say what it draws, with their operands: the graphics
// state's save and restore, which the stamped page adds around its content, are left out, and
// so are images, which the check's documents skip rather than decode, and the notes of what a
// page depends on, whose order follows the loading of its fonts. The renderer's own names
// of fonts and other resources carry the document's number, which is cut out.
const IGNORED_OPS = new Set([OPS.save, OPS.restore, OPS.dependency]);

async function drawing(document, number) {
  const page = await document.getPage(number);
  const { fnArray, argsArray } = await page.getOperatorList();
  const ops = [];
  for (let i = 0; i < fnArray.length; i += 1) {
    if (IGNORED_OPS.has(fnArray[i])) continue;
    ops.push(`${fnArray[i]}:${JSON.stringify(argsArray[i] ?? null, withoutDocumentNumber)}`);
  }
  page.cleanup();
  return { ref: page.ref, ops };
}

function withoutDocumentNumber(_key, value) {
  return typeof value === 'string' ? value.replace(/_d\d+_/g, '_') : value;
}

// What the renderer may list of a stamp: at most its three transformations (its image is
// skipped like every other).
const STAMP_OPS = 3;
const TRANSFORM = `${OPS.transform}:`;
// Whether the stamped page's operators are the working page's, with at most `stampOps`
// transformations of the stamps added in one place: after the page's content, which is where
// they stand, before what the renderer draws for the page's annotations.
function sameDrawing(working, stamped, stampOps) {
  const added = stamped.length - working.length;
  if (added < 0 || added > stampOps) return false;
  let at = 0;
  while (at < working.length && working[at] === stamped[at]) at += 1;
  for (let k = at; k < at + added; k += 1) if (!stamped[k].startsWith(TRANSFORM)) return false;
  for (let k = at; k < working.length; k += 1) if (working[k] !== stamped[k + added]) return false;
  return true;
}

/**
 * The first way in which `bytes`, the stamped file, differs from what the save placed, as a
 * text; null when it holds exactly the working copy's pages and the placed records.
 * `records` are the placed records in list order and `workingBytes` the working copy they were
 * placed on. `openPdf` opens bytes with the renderer, skipping images, and resolves to its
 * document; the check destroys every document it opens.
 */
export async function stampedPdfDifference(bytes, { records, workingBytes, openPdf }) {
  // The renderer opens both files in its worker while the editor's reader parses here.
  const opened = [];
  const open = (data) => {
    const document = openPdf(data);
    opened.push(document.catch(() => null));
    return document;
  };
  const working = open(workingBytes);
  const stamped = open(bytes);
  try {
    return await difference(bytes, records, working, stamped);
  } finally {
    const documents = await Promise.all(opened);
    await Promise.all(documents.map((document) => document?.loadingTask.destroy()));
  }
}

async function difference(bytes, records, workingOpened, stampedOpened) {
  let pages;
  try {
    pages = readPages(await loadWithoutCopies(bytes));
  } catch (failure) {
    return `the editor could not read the saved file back (${messageOf(failure)})`;
  }

  // Reopened, the records come page by page, in list order within a page.
  const placed = records.map((record, index) => ({ record, index }))
    .sort((a, b) => a.record.page - b.record.page || a.index - b.index);
  const found = pages.flatMap(({ records: texts }, index) => texts.map((text) => ({ text, page: index + 1 })));
  for (let k = 0; k < Math.max(placed.length, found.length); k += 1) {
    const want = placed[k];
    const got = found[k];
    if (!want) return `page ${got.page} would hold a stamp that was not placed`;
    if (!got || got.text !== stampRecordText(want.record)) {
      return `stamp ${want.index + 1} on page ${want.record.page} would not open again as it was placed`;
    }
  }

  const stampsOn = new Map();
  for (const { page } of records) stampsOn.set(page, (stampsOn.get(page) ?? 0) + 1);
  const stampedPages = [...stampsOn.keys()].sort((a, b) => a - b);
  for (const number of stampedPages) {
    const { ref } = pages[number - 1];
    const other = pages.findIndex((page, index) => index !== number - 1 && page.ref === ref);
    if (other >= 0) return `page ${number} is the same page as page ${other + 1}, so its stamps would show on both`;
  }

  const working = await workingOpened;
  const pageCount = working.numPages;
  if (pages.length !== pageCount) return `it would have ${pages.length} pages instead of ${pageCount}`;
  let stamped;
  try {
    stamped = await stampedOpened;
  } catch (failure) {
    return `the saved file could not be opened (${messageOf(failure)})`;
  }
  if (stamped.numPages !== pageCount) return `it would show ${stamped.numPages} pages instead of ${pageCount}`;

  // Every page asked for at once, so the worker goes from one to the next without waiting here;
  // the first difference in page order is the one named.
  const drawings = stampedPages.map((number) => [
    drawing(stamped, number).then((shown) => ({ shown }), (failure) => ({ failure })),
    drawing(working, number).then((shown) => ({ shown }), (failure) => ({ failure })),
  ]);
  for (const [k, number] of stampedPages.entries()) {
    const [after, before] = await Promise.all(drawings[k]);
    if (after.failure) return `page ${number} could not be drawn (${messageOf(after.failure)})`;
    if (!sameRef(after.shown.ref, pages[number - 1].ref)) return `the stamps of page ${number} would show on another page`;
    if (before.failure) throw before.failure;
    if (!sameDrawing(before.shown.ops, after.shown.ops, STAMP_OPS * stampsOn.get(number))) {
      return `page ${number} would show other content than the original`;
    }
  }
  return null;
}
