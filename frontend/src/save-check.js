// Reads a stamped PDF back before it is written, the way a reopen and a viewer would read it.
// pdf-lib writes what it understood of the working copy; a damaged original can make that
// differ from what the renderer shows (an object defined twice, a stream without its length,
// a page named twice in the page tree), and some originals make pdf-lib write a file that no
// reader opens. The check compares the stamped file with the working copy as the renderer
// shows it and names the first difference it finds.
//
// It costs little beside the save: the editor's reader reads only the stamped pages' objects,
// where the stamped file's cross-reference places them, and the renderer draws only those
// pages; it draws the working copy's while the save builds its file. The other pages hold the
// working copy's content, from which the open took every record.
import { PDFArray, PDFDict, PDFName, PDFRef } from 'pdf-lib';
import { OPS } from 'pdfjs-dist';
import { objectReader, readCrossReference } from './cross-reference.js';
import { recordOfElement, stampRecordText } from './records.js';
import { messageOf } from './state.js';

const CONTENTS = PDFName.of('Contents');

/** A save whose file would not give back what the user placed; its message says what differed. */
export class StampedPdfMismatch extends Error {
  constructor(difference) {
    super(`The document could not be saved correctly: ${difference}.`);
    this.name = 'StampedPdfMismatch';
  }
}

// The records that the editor's reader finds in the stamped file on each of `pageNumbers`, as
// a reopen would take them out, by page number: `pageRefs` are the file's pages, and each page
// is read where the file's cross-reference places it. Throws when the file cannot be read so.
function readStampedPages(bytes, pageRefs, pageNumbers) {
  const xref = readCrossReference(bytes);
  if (!xref) throw new Error('its cross-reference cannot be read');
  const read = objectReader(bytes, xref);
  const context = { lookup: (value) => (value instanceof PDFRef ? read(value) : value) };
  return new Map(pageNumbers.map((number) => {
    const node = context.lookup(pageRefs[number - 1]);
    if (!(node instanceof PDFDict)) throw new Error(`its page ${number} cannot be found`);
    const contents = context.lookup(node.get(CONTENTS));
    const records = [];
    if (contents instanceof PDFArray) {
      for (let s = 0; s < contents.size(); s += 1) {
        const found = recordOfElement(context, contents.get(s), number);
        if (found !== undefined) records.push(stampRecordText(found.record));
      }
    }
    return [number, records];
  }));
}

const sameRef = (pdfjsRef, ref) => pdfjsRef !== null && pdfjsRef !== undefined
  && pdfjsRef.num === ref.objectNumber && pdfjsRef.gen === ref.generationNumber;

// The renderer's operators of a page that say what it draws, with their operands: the graphics
// state's save and restore, which the stamped page adds around its content, are left out, and
// so are images, which the check's documents skip rather than decode, and the notes of what a
// page depends on, whose order follows the loading of its fonts. The renderer names each font
// by its document and by when that document first loaded it, which differs between two
// documents whose pages are drawn side by side. It names an image, a mask or a pattern by the
// page that first read it and by its count there, and an image that a second page paints is
// kept for the whole document under the document's name: the names a page gets depend on which
// pages its document drew before, and the check draws several at once. Within a page, fonts
// and these objects are named by their first use instead, and the document's number is cut out
// of every other name.
const IGNORED_OPS = new Set([OPS.save, OPS.restore, OPS.dependency]);
const FONT_NAME = /_d\d+_(s?f\d+)/g;
const OBJECT_NAME = /(?:g_d\d+_)?(?:type3_)?(?:img|mask|pattern)_p\d+_\d+/g;
const DOCUMENT_NUMBER = /_d\d+_/g;

// A shown text's glyphs by what tells them apart (code, character and width, and accent and
// vertical metrics where they have any), and the spacing numbers between them: the same
// comparison as their whole written form at a fraction of its cost, which is most of the
// check's own work on a page of text.
function glyphsText(glyphs) {
  if (!Array.isArray(glyphs)) return JSON.stringify(glyphs ?? null);
  let text = '';
  for (const glyph of glyphs) {
    if (glyph === null || typeof glyph !== 'object') {
      text += `\u0002${glyph}`;
      continue;
    }
    text += `\u0002${glyph.originalCharCode}\u0001${glyph.fontChar}\u0001${glyph.width}`;
    if (glyph.accent || glyph.vmetric) text += `\u0001${JSON.stringify([glyph.accent, glyph.vmetric])}`;
  }
  return text;
}

/**
 * What the renderer draws on page `number` of `document`: its operators with their operands,
 * as { ref, ops }, in a form that two documents' drawings of the same page compare equal.
 */
export async function pageDrawing(document, number) {
  const page = await document.getPage(number);
  const { fnArray, argsArray } = await page.getOperatorList();
  const names = new Map();
  const ownName = (_match, id) => {
    if (!names.has(id)) names.set(id, `_${names.size + 1}`);
    return names.get(id);
  };
  const ownObjectName = (match) => ownName(match, match);
  const ops = [];
  for (let i = 0; i < fnArray.length; i += 1) {
    if (IGNORED_OPS.has(fnArray[i])) continue;
    // Names replaced in the written operands, which costs far less than a look at every value.
    const written = fnArray[i] === OPS.showText ? glyphsText(argsArray[i]?.[0]) : JSON.stringify(argsArray[i] ?? null);
    const operands = written.includes('_d') || written.includes('_p')
      ? written.replace(FONT_NAME, ownName).replace(OBJECT_NAME, ownObjectName).replace(DOCUMENT_NUMBER, '_')
      : written;
    ops.push(`${fnArray[i]}:${operands}`);
  }
  page.cleanup();
  return { ref: page.ref, ops };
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

const settled = (promise) => promise.then((shown) => ({ shown }), (failure) => ({ failure }));

/**
 * Starts the check of a save of `records`, the placed records in list order, on `workingBytes`,
 * the working copy they were placed on: the renderer opens the working copy and draws its
 * stamped pages while the save builds the stamped file. `openPdf(bytes, imageRefs)` opens bytes
 * with the renderer, skipping images (those of `imageRefs` need not be loaded at all), and
 * resolves to its document. Gives { difference, close }: `difference(bytes, pageRefs,
 * imageRefs)` resolves to the first way in which `bytes`, the stamped file whose pages are
 * `pageRefs` in order and whose stamps' images are `imageRefs`, differs from what the save
 * placed, as a text, or null
 * when it holds exactly the working copy's pages and the placed records; `close()` destroys
 * every document the check opened, and must follow.
 */
export function startStampedPdfCheck({ records, workingBytes, openPdf }) {
  const opened = [];
  const open = (data, imageRefs) => {
    const document = openPdf(data, imageRefs);
    opened.push(document.catch(() => null));
    return document;
  };
  const stampsOn = new Map();
  for (const { page } of records) stampsOn.set(page, (stampsOn.get(page) ?? 0) + 1);
  const stampedPages = [...stampsOn.keys()].sort((a, b) => a - b);
  const working = open(workingBytes);
  // Every page asked for at once, so that the worker goes from one to the next on its own.
  const drawnIn = (opened) => new Map(stampedPages.map((number) => [number, settled(opened.then((document) => pageDrawing(document, number)))]));
  const workingDrawings = drawnIn(working);
  let closed = null;
  return {
    difference: (bytes, pageRefs, imageRefs = []) => difference(bytes, pageRefs, {
      records, stampsOn, stampedPages, working, workingDrawings, stamped: open(bytes, imageRefs), drawnIn,
    }),
    close() {
      // Drawings still under way end with their documents.
      closed ??= (async () => {
        const documents = await Promise.all(opened);
        await Promise.all(documents.map((document) => document?.loadingTask.destroy()));
      })();
      return closed;
    },
  };
}

// The renderer opens the stamped file (`stamped`, its document's promise) and draws its stamped
// pages in its worker while the editor's reader reads them here.
async function difference(bytes, pageRefs, check) {
  const { records, stampsOn, stampedPages, working: workingOpened, workingDrawings, stamped: stampedOpened } = check;
  const drawings = check.drawnIn(stampedOpened);
  let found;
  try {
    found = readStampedPages(bytes, pageRefs, stampedPages);
  } catch (failure) {
    // A file that the renderer cannot open either says most in the renderer's words.
    const opened = await settled(stampedOpened);
    if (opened.failure) return `the saved file could not be opened (${messageOf(opened.failure)})`;
    return `the editor could not read the saved file back (${messageOf(failure)})`;
  }

  // Reopened, the records come page by page, in list order within a page.
  const placed = records.map((record, index) => ({ record, index }))
    .sort((a, b) => a.record.page - b.record.page || a.index - b.index);
  const read = stampedPages.flatMap((page) => found.get(page).map((text) => ({ text, page })));
  for (let k = 0; k < Math.max(placed.length, read.length); k += 1) {
    const want = placed[k];
    const got = read[k];
    if (!want) return `page ${got.page} would hold a stamp that was not placed`;
    if (!got || got.text !== stampRecordText(want.record)) {
      return `stamp ${want.index + 1} on page ${want.record.page} would not open again as it was placed`;
    }
  }

  // Where each page object stands in the tree: a page named twice would show its stamps twice.
  const standing = new Map();
  pageRefs.forEach((ref, index) => standing.set(ref, [...(standing.get(ref) ?? []), index + 1]));
  for (const number of stampedPages) {
    const other = standing.get(pageRefs[number - 1]).find((at) => at !== number);
    if (other !== undefined) return `page ${number} is the same page as page ${other}, so its stamps would show on both`;
  }

  const working = await workingOpened;
  const pageCount = working.numPages;
  if (pageRefs.length !== pageCount) return `it would have ${pageRefs.length} pages instead of ${pageCount}`;
  let stamped;
  try {
    stamped = await stampedOpened;
  } catch (failure) {
    return `the saved file could not be opened (${messageOf(failure)})`;
  }
  if (stamped.numPages !== pageCount) return `it would show ${stamped.numPages} pages instead of ${pageCount}`;

  // The first difference in page order is the one named.
  for (const number of stampedPages) {
    const [after, before] = await Promise.all([drawings.get(number), workingDrawings.get(number)]);
    if (after.failure) return `page ${number} could not be drawn (${messageOf(after.failure)})`;
    if (!sameRef(after.shown.ref, pageRefs[number - 1])) return `the stamps of page ${number} would show on another page`;
    if (before.failure) throw before.failure;
    if (!sameDrawing(before.shown.ops, after.shown.ops, STAMP_OPS * stampsOn.get(number))) {
      return `page ${number} would show other content than the original`;
    }
  }
  return null;
}
