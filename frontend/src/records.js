// Stamp records: the rules that create them, their tests, and their storage inside
// PDF pages (read and taken out on open, written with the stamp's image on save).
import {
  PDFArray,
  PDFContentStream,
  PDFDict,
  PDFHexString,
  PDFInvalidObject,
  PDFName,
  PDFOperator,
  PDFRef,
  PDFStream,
  PDFString,
  pdfDocEncodingDecode,
} from 'pdf-lib';
import { stampHeight } from './artwork.js';
import { formatPdfNumber, graphicsStateNesting, stampDrawingImage } from './page-content.js';
import { run } from './state.js';
import { checkPageTreeOfFile, loadPdfDocument } from './pdf-loading.js';
import { PageTreeError } from './page-tree.js';
import { removeStampLeftovers } from './stamp-leftovers.js';
import { streamBytesAtMost } from './stream-bytes.js';
import { writtenStringLength } from './pdf-lib-strings.js';
import { asciiBytes as ascii, joinedBytes } from './byte-parts.js';

const recordKey = run.stampRecordKey;
const CONTENTS = PDFName.of('Contents');
const RESOURCES = PDFName.of('Resources');
const XOBJECT = PDFName.of('XObject');
const DATE_PATTERN = /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/;

/** The stamp's height in preview pixels; it is never stored. */
export { stampHeight };

/** The stamp a PDF without records opens with. */
export function createFirstStampRecord(values) {
  return { version: 1, page: 1, x: 35, y: 50, w: 460, values };
}

/** A stamp added on the shown page, offset from the selected one when there is one. */
export function createAddedStampRecord(pageNumber, selected, values) {
  return {
    version: 1,
    page: pageNumber,
    x: selected ? selected.x + 24 : 35,
    y: selected ? selected.y + 24 : 50,
    w: selected ? selected.w : 460,
    values,
  };
}

const isObject = (value) => typeof value === 'object' && value !== null;
const isFiniteNumber = (value) => typeof value === 'number' && Number.isFinite(value);
const isDate = (value) => typeof value === 'string' && DATE_PATTERN.test(value);

/**
 * What keeps a value parsed from a PDF from being a record of the page it was found in:
 * "record", "page", "geometry", "approver", "until" or "authorized", the first that fails,
 * or null for a record. Nothing is converted.
 */
export function stampRecordProblem(candidate, pageNumber) {
  if (!isObject(candidate) || candidate.version !== 1) return 'record';
  if (typeof candidate.page !== 'number' || candidate.page !== pageNumber) return 'page';
  const { x, y, w, values } = candidate;
  if (!isFiniteNumber(x) || !isFiniteNumber(y) || !isFiniteNumber(w)) return 'geometry';
  if (x < 0 || y < 0 || w <= 0 || w > 10000) return 'geometry';
  if (!isObject(values)) return 'record';
  if (typeof values.approver !== 'string' || values.approver.length > 70) return 'approver';
  if (!isDate(values.until)) return 'until';
  if (!isDate(values.authorized)) return 'authorized';
  return null;
}

/** Tests a value parsed from a PDF as a record of the page it was found in; nothing is converted. */
export function isValidStampRecord(candidate, pageNumber) {
  return stampRecordProblem(candidate, pageNumber) === null;
}

/**
 * The record's stored text: compact JSON in the record's own member order.
 * JSON.stringify already writes shortest round-trip numbers, non-ASCII as itself and
 * lone surrogates and other control characters as lower-case \u escapes.
 */
export function stampRecordText(record) {
  return JSON.stringify(record);
}

// Anything but a hex digit is skipped, and an odd last digit stands for its high half. Read
// digit by digit: a file of thousands of records makes no string a byte.
function hexStringBytes(hex) {
  const text = hex.value;
  const bytes = new Uint8Array((text.length + 1) >> 1);
  let length = 0;
  let high = -1;
  for (let i = 0; i < text.length; i += 1) {
    const digit = hexDigit(text.charCodeAt(i));
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes[length] = (high << 4) | digit;
      length += 1;
      high = -1;
    }
  }
  if (high >= 0) {
    bytes[length] = high << 4;
    length += 1;
  }
  return bytes.subarray(0, length);
}

function utf16Decode(bytes, littleEndian) {
  const units = [];
  for (let i = 2; i + 1 < bytes.length; i += 2) {
    units.push(littleEndian ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1]);
  }
  let text = '';
  for (let i = 0; i < units.length; i += 1) {
    const unit = units[i];
    const next = units[i + 1];
    if (unit >= 0xd800 && unit <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
      text += String.fromCharCode(unit, next);
      i += 1;
    } else if (unit >= 0xd800 && unit <= 0xdfff) {
      text += '\ufffd';
    } else {
      text += String.fromCharCode(unit);
    }
  }
  if (bytes.length % 2 === 1) text += '\ufffd';
  return text;
}

/** A PDF text string's text: UTF-16 after its byte-order mark (either order), else PDFDocEncoding. */
export function decodePdfText(string) {
  const bytes = string instanceof PDFHexString ? hexStringBytes(string) : string.asBytes();
  if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) return utf16Decode(bytes, false);
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xfe) return utf16Decode(bytes, true);
  return pdfDocEncodingDecode(bytes);
}

// Larger than any record the editor writes or keeps: a record of its few members and whatever
// members another version added. A longer string or stream in a record's place is page content.
export const MOST_RECORD_STRING = 1024 * 1024;
// A stamp's drawing stream is six short lines; even numbers written out to hundreds of zeros
// keep it far below this.
const MOST_DRAWING_BYTES = 64 * 1024;
// What the nesting check reads of one content stream; beyond it the stream counts as unread.
const MOST_CONTENT_BYTES = 64 * 1024 * 1024;

// The record an element of a page's content array carries and the name of the image its stream
// paints, or undefined. Only a stream shaped like a stamp's drawing counts, so content that
// another tool merged with a stamp's dictionary is never taken out of the page as a stamp.
export function recordOfElement(context, element, pageNumber) {
  const stream = context.lookup(element);
  if (!(stream instanceof PDFStream)) return undefined;
  const value = stream.dict.get(recordKey);
  if (!(value instanceof PDFString || value instanceof PDFHexString)) return undefined;
  // Measured as written: a longer string's text is never made.
  if (writtenStringLength(value) > MOST_RECORD_STRING) return undefined;
  let record;
  try {
    record = JSON.parse(decodePdfText(value));
  } catch {
    return undefined;
  }
  if (!isValidStampRecord(record, pageNumber)) return undefined;
  let image = null;
  try {
    const bytes = streamBytesAtMost(stream, MOST_DRAWING_BYTES);
    if (bytes !== null) image = stampDrawingImage(bytes);
  } catch {
    return undefined;
  }
  return image === null ? undefined : { record, image };
}

const KEY_BYTES = new TextEncoder().encode(recordKey.asString().slice(1));
const SLASH = 0x2f;
const HASH = 0x23;

function hexDigit(byte) {
  if (byte >= 0x30 && byte <= 0x39) return byte - 0x30;
  const upper = byte & ~0x20;
  return upper >= 0x41 && upper <= 0x46 ? upper - 0x41 + 10 : -1;
}

// How many bytes at `at` spell the character `code` of a name, plainly or as a #-escape; 0 if none.
function nameCharLength(bytes, at, code) {
  if (bytes[at] === code) return 1;
  if (bytes[at] !== HASH || at + 2 >= bytes.length) return 0;
  const high = hexDigit(bytes[at + 1]);
  const low = hexDigit(bytes[at + 2]);
  return high >= 0 && low >= 0 && high * 16 + low === code ? 3 : 0;
}

/**
 * Where each name in the bytes that may be the record key ends, written plainly or with
 * #-escapes, in order.
 */
export function* recordKeyEnds(bytes) {
  for (let at = bytes.indexOf(SLASH); at !== -1; at = bytes.indexOf(SLASH, at + 1)) {
    let next = at + 1;
    let k = 0;
    for (; k < KEY_BYTES.length; k += 1) {
      const taken = nameCharLength(bytes, next, KEY_BYTES[k]);
      if (taken === 0) break;
      next += taken;
    }
    if (k === KEY_BYTES.length) yield next;
  }
}

/**
 * Whether a name in the bytes may be the record key, written plainly or with #-escapes.
 * A record sits in a stream's dictionary, which a file never compresses, so bytes where
 * no name spells the key hold no records.
 */
export function mentionsRecordKey(bytes) {
  return !recordKeyEnds(bytes).next().done;
}


function objectBytes(object) {
  const out = new Uint8Array(object.sizeInBytes());
  object.copyBytesInto(out, 0);
  return out;
}

// Where the file's last cross-reference section starts, or null when its end does not say.
function lastXrefOffset(bytes) {
  const tail = String.fromCharCode(...bytes.subarray(Math.max(0, bytes.length - 1024)));
  const match = /startxref\s+(\d+)\s*%%EOF\s*$/.exec(tail);
  const offset = match ? Number(match[1]) : Number.NaN;
  return offset < bytes.length ? offset : null;
}

// The original bytes followed by an update that replaces the objects holding the changed
// content arrays: it shows the same pages as the re-saved document, at a fraction of its cost.
function contentUpdate(bytes, context, changed) {
  const previous = lastXrefOffset(bytes);
  if (previous === null) return null;
  const parts = [bytes, ascii('\n')];
  let offset = bytes.length + 1;
  let table = 'xref\n';
  for (const ref of changed) {
    const object = [ascii(`${ref.objectNumber} ${ref.generationNumber} obj\n`), objectBytes(context.lookup(ref)), ascii('\nendobj\n')];
    table += `${ref.objectNumber} 1\n${String(offset).padStart(10, '0')} ${String(ref.generationNumber).padStart(5, '0')} n\r\n`;
    for (const part of object) {
      parts.push(part);
      offset += part.length;
    }
  }
  const { Root, Info, ID } = context.trailerInfo;
  const trailer = context.obj({ Size: context.largestObjectNumber + 1, Root, Info, ID, Prev: previous });
  parts.push(ascii(`${table}trailer\n`), objectBytes(trailer), ascii(`\nstartxref\n${offset}\n%%EOF\n`));
  return joinedBytes(parts);
}

// Objects that pdf-lib parses or writes on open between two pauses for other work; each pause
// costs a timer of a few milliseconds, so there are only a few of them.
const OBJECTS_PER_TURN = 200;

/**
 * Finds the stamp records in the pages of an opened file and takes their streams out
 * of the pages. Fulfils with { data, records }: data is the given bytes themselves
 * when nothing was found or the file cannot be loaded, else the re-saved document.
 * When records were found, `beforeResave` is given (and awaited with) bytes that show
 * the pages as the re-saved document will and the records, so a preview can start on
 * them meanwhile.
 */
export async function extractStampRecords(bytes, { beforeResave } = {}) {
  const view = bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes;
  // Every file, records or not: a tree that cannot be listed would fail at the first save.
  checkPageTreeOfFile(view);
  if (!mentionsRecordKey(view)) return { data: bytes, records: [] };
  let document;
  try {
    const copy = bytes instanceof ArrayBuffer ? new Uint8Array(bytes.slice(0)) : new Uint8Array(bytes);
    // In turns: WebKitGTK gets the renderer's worker going only while this thread is free,
    // so a parse in one go would hold back a worker that is still starting.
    document = await loadPdfDocument(copy, { updateMetadata: false, parseSpeed: OBJECTS_PER_TURN });
  } catch (failure) {
    if (failure instanceof PageTreeError) throw failure;
    return { data: bytes, records: [] };
  }
  const { context } = document;
  const records = [];
  const removed = [];
  const changed = new Set();
  document.getPages().forEach((page, index) => {
    const holder = page.node.get(CONTENTS);
    const contents = context.lookup(holder);
    if (!(contents instanceof PDFArray)) return;
    for (let s = 0; s < contents.size(); s += 1) {
      const element = contents.get(s);
      const found = recordOfElement(context, element, index + 1);
      if (found !== undefined) {
        records.push(found.record);
        removed.push({ node: page.node, element, image: found.image });
        contents.remove(s);
        s -= 1;
        changed.add(holder instanceof PDFRef ? holder : page.ref);
      }
    }
  });
  if (records.length === 0) return { data: bytes, records };
  removeStampLeftovers(document, removed);
  if (beforeResave) {
    const shown = contentUpdate(view, context, changed);
    if (shown) await beforeResave(shown, records);
  }
  // In turns as well, so that the preview started above draws its first page meanwhile.
  const data = await document.save({ updateFieldAppearances: false, objectsPerTick: OBJECTS_PER_TURN });
  return { data, records };
}

const EXACT_TURNS = new Map([
  [0, [1, 0]],
  [90, [0, 1]],
  [180, [-1, 0]],
  [270, [0, -1]],
]);

/**
 * Where a record's stamp lies in its page's user space, from the page's preview
 * viewport: the lower-left corner (x, y), the size and the turn in degrees.
 * The size divides by the user unit too, so the stamp keeps the size it was
 * previewed at on pages whose unit is not one point.
 */
export function stampPlacement(record, viewport) {
  const h = stampHeight(record.w);
  const [x, y] = viewport.convertToPdfPoint(record.x, record.y + h);
  const userUnit = viewport.userUnit > 0 ? viewport.userUnit : 1;
  const k = viewport.scale * userUnit;
  return { x, y, width: record.w / k, height: h / k, rotation: viewport.rotation };
}

function turnOf(degrees) {
  const reduced = ((degrees % 360) + 360) % 360;
  const exact = EXACT_TURNS.get(reduced);
  if (exact) return exact;
  const radians = (reduced * Math.PI) / 180;
  return [Math.cos(radians), Math.sin(radians)];
}

// The operands of the stamp's three cm lines, written before the page is touched so
// that a placement that cannot be written changes nothing.
function stampMatrices(placement) {
  const [cos, sin] = turnOf(placement.rotation);
  return [
    [1, 0, 0, 1, placement.x, placement.y],
    [cos, sin, -sin, cos, 0, 0],
    [placement.width, 0, 0, placement.height, 0, 0],
  ].map((numbers) => numbers.map(formatPdfNumber));
}

function stampOperators(matrices, imageName) {
  return [
    PDFOperator.of('q'),
    ...matrices.map((operands) => PDFOperator.of('cm', operands)),
    PDFOperator.of('Do', [imageName]),
    PDFOperator.of('Q'),
  ];
}

// A content stream that the library could not parse (a damaged one, which it keeps as the
// file's own bytes) counts as content that cannot be decoded, as one whose filter fails does.
function contentBytesOrNull(context, element) {
  const stream = context.lookup(element);
  if (stream instanceof PDFInvalidObject) return null;
  if (!(stream instanceof PDFStream)) return new Uint8Array(0);
  try {
    return streamBytesAtMost(stream, MOST_CONTENT_BYTES);
  } catch {
    return null;
  }
}

// Makes a page ready for stamp streams: its own /Contents array (never one that
// another page shares), its existing content enclosed so that whatever it leaves on
// the graphics-state stack is undone before the stamps, and its own /Resources with
// an /XObject dictionary. Returns the page's /XObject dictionary and content array.
function prepareStampedPage(document, page) {
  const { context } = document;
  const node = page.node;
  const entry = node.get(CONTENTS);
  const contents = context.lookup(entry);
  let elements = [];
  if (contents instanceof PDFArray) elements = contents.asArray();
  // A referred content stream stays even where the library could not parse it: other readers
  // may read more of a damaged stream than it does, and the stamps must take nothing away.
  else if (contents instanceof PDFStream || entry instanceof PDFRef) elements = [entry];

  const streams = elements.map((element) => contentBytesOrNull(context, element));
  let lead = 0;
  let trail = 0;
  if (entry !== undefined) {
    if (streams.includes(null)) {
      // Content that cannot be decoded is assumed balanced, with one enclosing pair.
      lead = 1;
      trail = 1;
    } else {
      const nesting = graphicsStateNesting(streams);
      // Content already inside its own pairs leaves the default state: enclosing it
      // again would only deepen the nesting at every save of a reopened file.
      const leavesDefault = nesting.lowest === 0 && nesting.end === 0 && !nesting.changesOutside;
      if (!leavesDefault) {
        lead = 1 - nesting.lowest;
        trail = lead + nesting.end;
      }
    }
  }
  // Asked for only when used: pdf-lib registers each on first asking, and one that no page
  // uses would stay in the file unreferenced, two more for every save of a reopened file.
  const save = lead > 0 ? context.getPushGraphicsStateContentStream() : null;
  const restore = trail > 0 ? context.getPopGraphicsStateContentStream() : null;
  const array = context.obj([
    ...Array(lead).fill(save),
    ...elements,
    ...Array(trail).fill(restore),
  ]);
  node.set(CONTENTS, array);

  const inherited = node.getInheritableAttribute(RESOURCES);
  const resources = context.lookupMaybe(inherited, PDFDict) || context.obj({});
  node.set(RESOURCES, resources);
  const xObjects = resources.lookupMaybe(XOBJECT, PDFDict) || context.obj({});
  resources.set(XOBJECT, xObjects);
  return { contents: array, xObjects };
}

const preparedPages = new WeakMap();

function freshImageName(xObjects) {
  let n = 1;
  while (xObjects.has(PDFName.of(`Stamp${n}`))) n += 1;
  return PDFName.of(`Stamp${n}`);
}

/**
 * Writes one stamp into its page of a pdf-lib document: a new content stream that
 * carries the record's text in its dictionary and draws the embedded image where the
 * preview showed it. `viewport` is the preview viewport of the record's page and
 * `image` the stamp's artwork embedded into the same document.
 */
export function writeStampToPage(document, record, viewport, image) {
  if (!image || image.doc !== document || !image.ref) {
    throw new TypeError('The stamp image must be embedded in the document being stamped');
  }
  const matrices = stampMatrices(stampPlacement(record, viewport));
  const pageCount = document.getPageCount();
  if (!Number.isInteger(record.page) || record.page < 1 || record.page > pageCount) {
    throw new RangeError(`There is no page ${record.page} in this document of ${pageCount} pages`);
  }
  const page = document.getPage(record.page - 1);
  let prepared = preparedPages.get(page.node);
  if (!prepared) {
    prepared = prepareStampedPage(document, page);
    preparedPages.set(page.node, prepared);
  }
  const { context } = document;
  const imageName = freshImageName(prepared.xObjects);
  prepared.xObjects.set(imageName, image.ref);
  const stream = PDFContentStream.of(context.obj({}), stampOperators(matrices, imageName));
  stream.dict.set(recordKey, PDFHexString.fromText(stampRecordText(record)));
  prepared.contents.push(context.register(stream));
}
