// Loading a PDF into pdf-lib as the working document: pdf-lib reads the body from start to end
// and keeps every object it meets, while a reader takes the objects the cross-reference
// sections name. The two differ where an incremental update reuses an object number at a new
// generation: pdf-lib then holds both objects under one number, and a file written from that
// has a cross-reference that no longer matches its objects.
import {
  PDFContext,
  PDFDict,
  PDFDocument,
  PDFName,
  PDFNumber,
  PDFObjectParser,
  PDFRawStream,
  PDFXRefStreamParser,
} from 'pdf-lib';

const PREV = PDFName.of('Prev');
const XREF_STREAM = PDFName.of('XRefStm');
// More sections than any real file's updates; a chain that goes on is a loop or an attack.
const MOST_SECTIONS = 4096;

const isWhite = (byte) => byte === 0x20 || byte === 0x0a || byte === 0x0d || byte === 0x09 || byte === 0x0c || byte === 0x00;
const isDigit = (byte) => byte >= 0x30 && byte <= 0x39;

function skipWhite(bytes, at) {
  while (at < bytes.length && isWhite(bytes[at])) at += 1;
  return at;
}

function startsWith(bytes, at, word) {
  for (let i = 0; i < word.length; i += 1) if (bytes[at + i] !== word.charCodeAt(i)) return false;
  return true;
}

// The offset after the file's last `startxref`, or null.
function lastStartXref(bytes) {
  const from = Math.max(0, bytes.length - 2048);
  const tail = String.fromCharCode(...bytes.subarray(from));
  const at = tail.lastIndexOf('startxref');
  if (at < 0) return null;
  const match = /^startxref\s+(\d+)/.exec(tail.slice(at));
  return match ? Number(match[1]) : null;
}

// The words of a classic table after `xref` up to `trailer`: entries by object number.
function readXrefTable(bytes, start, note) {
  let at = start;
  const word = () => {
    at = skipWhite(bytes, at);
    const begin = at;
    while (at < bytes.length && !isWhite(bytes[at])) at += 1;
    return String.fromCharCode(...bytes.subarray(begin, Math.min(at, begin + 32)));
  };
  for (;;) {
    const mark = skipWhite(bytes, at);
    if (!isDigit(bytes[mark])) {
      at = mark;
      break;
    }
    at = mark;
    const first = Number(word());
    const count = Number(word());
    if (!Number.isSafeInteger(first) || !Number.isSafeInteger(count) || count < 0) return null;
    for (let k = 0; k < count; k += 1) {
      word();
      const generation = Number(word());
      const kind = word();
      if (kind !== 'n' && kind !== 'f') return null;
      note(first + k, kind === 'n' ? generation : null);
    }
  }
  if (!startsWith(bytes, at, 'trailer')) return null;
  const trailer = PDFObjectParser.forBytes(bytes.subarray(at + 'trailer'.length), PDFContext.create()).parseObject();
  return trailer instanceof PDFDict ? trailer : null;
}

// A cross-reference stream at `start` ("n g obj" and the stream): its dictionary, after noting its entries.
function readXrefStream(bytes, start, note) {
  const header = /^\d+\s+\d+\s+obj/.exec(String.fromCharCode(...bytes.subarray(start, start + 40)));
  if (!header) return null;
  const stream = PDFObjectParser.forBytes(bytes.subarray(start + header[0].length), PDFContext.create()).parseObject();
  if (!(stream instanceof PDFRawStream)) return null;
  for (const entry of PDFXRefStreamParser.forStream(stream).parseEntries()) {
    // An object in an object stream has generation 0.
    note(entry.ref.objectNumber, entry.deleted ? null : entry.inObjectStream ? 0 : entry.ref.generationNumber);
  }
  return stream.dict;
}

function offsetIn(dict, key, bytes) {
  const value = dict.get(key);
  if (!(value instanceof PDFNumber)) return null;
  const offset = value.asNumber();
  return Number.isSafeInteger(offset) && offset >= 0 && offset < bytes.length ? offset : null;
}

/**
 * For every object number the newest cross-reference section names, the generation it holds
 * in use, or null when that section marks it free; null for the whole when the file's
 * sections cannot be read from its `startxref` on.
 */
export function currentGenerations(bytes) {
  const generations = new Map();
  const note = (number, generation) => {
    if (!generations.has(number)) generations.set(number, generation);
  };
  const pending = [lastStartXref(bytes)];
  const seen = new Set();
  try {
    while (pending.length > 0) {
      const offset = pending.shift();
      if (offset === null || offset >= bytes.length) return null;
      if (seen.has(offset)) continue;
      if (seen.size >= MOST_SECTIONS) return null;
      seen.add(offset);
      const at = skipWhite(bytes, offset);
      const dict = startsWith(bytes, at, 'xref')
        ? readXrefTable(bytes, at + 4, note)
        : readXrefStream(bytes, at, note);
      if (!dict) return null;
      // In a file with both forms the table's entries come first, then its stream's, then older sections.
      const stream = offsetIn(dict, XREF_STREAM, bytes);
      if (stream !== null) pending.unshift(stream);
      if (dict.has(PREV)) pending.push(offsetIn(dict, PREV, bytes));
    }
  } catch {
    return null;
  }
  return generations;
}

// Keeps one object for every number that pdf-lib holds at several generations: the one the
// newest cross-reference section names, or else the highest generation, which only a later
// update can have given it. Files without such numbers are left exactly as loaded.
function keepCurrentGenerations(context, bytes) {
  const byNumber = new Map();
  for (const [ref] of context.enumerateIndirectObjects()) {
    const refs = byNumber.get(ref.objectNumber);
    if (refs) refs.push(ref);
    else byNumber.set(ref.objectNumber, [ref]);
  }
  let current;
  for (const refs of byNumber.values()) {
    if (refs.length < 2) continue;
    current ??= currentGenerations(bytes) ?? new Map();
    const named = current.get(refs[0].objectNumber);
    const highest = refs.reduce((best, ref) => (ref.generationNumber > best.generationNumber ? ref : best));
    const kept = refs.find((ref) => ref.generationNumber === named) ?? highest;
    for (const ref of refs) if (ref !== kept) context.delete(ref);
  }
}

/** pdf-lib's load, with every object number held once, as the file's cross-reference has it. */
export async function loadPdfDocument(bytes, options) {
  const document = await PDFDocument.load(bytes, options);
  keepCurrentGenerations(document.context, bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
  return document;
}
