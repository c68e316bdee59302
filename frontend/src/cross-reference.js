// Reading a file's cross-reference sections (tables, streams or both, through /Prev) and the
// objects they place, in the editor's own code: what the newest section says of each object
// number, and single objects read where it places them without parsing the whole file.
import {
  PDFContext,
  PDFDict,
  PDFName,
  PDFNumber,
  PDFObjectParser,
  PDFRawStream,
  PDFRef,
  PDFXRefStreamParser,
} from 'pdf-lib';
import { streamBytesAtMost } from './stream-bytes.js';

const PREV = PDFName.of('Prev');
const XREF_STREAM = PDFName.of('XRefStm');
const ROOT = PDFName.of('Root');
const FIRST = PDFName.of('First');
const COUNT = PDFName.of('N');
// More sections than any real file's updates; a chain that goes on is a loop or an attack.
const MOST_SECTIONS = 4096;
// An object stream holds at most a few hundred small objects.
const MOST_OBJECT_STREAM_BYTES = 64 * 1024 * 1024;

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

const text = (bytes, start, end) => String.fromCharCode(...bytes.subarray(start, end));

// The offset after the file's last `startxref`, or null.
function lastStartXref(bytes) {
  const from = Math.max(0, bytes.length - 2048);
  const tail = text(bytes, from, bytes.length);
  const at = tail.lastIndexOf('startxref');
  if (at < 0) return null;
  const match = /^startxref\s+(\d+)/.exec(tail.slice(at));
  return match ? Number(match[1]) : null;
}

// The object after "n g obj" at `offset`, parsed by pdf-lib in `context` (which it does not
// change) or in one of its own.
function objectAt(bytes, offset, context = PDFContext.create()) {
  const header = /^\s*\d+\s+\d+\s+obj/.exec(text(bytes, offset, Math.min(bytes.length, offset + 48)));
  if (!header) return undefined;
  return PDFObjectParser.forBytes(bytes.subarray(offset + header[0].length), context).parseObject();
}

// A classic table after `xref` up to `trailer`: its entries noted by object number, its trailer returned.
function readXrefTable(bytes, start, note) {
  let at = start;
  const word = () => {
    at = skipWhite(bytes, at);
    const begin = at;
    while (at < bytes.length && !isWhite(bytes[at])) at += 1;
    return text(bytes, begin, Math.min(at, begin + 32));
  };
  for (;;) {
    at = skipWhite(bytes, at);
    if (!isDigit(bytes[at])) break;
    const first = Number(word());
    const count = Number(word());
    if (!Number.isSafeInteger(first) || !Number.isSafeInteger(count) || count < 0) return null;
    for (let k = 0; k < count; k += 1) {
      const offset = Number(word());
      const generation = Number(word());
      const kind = word();
      if (kind !== 'n' && kind !== 'f') return null;
      note(first + k, kind === 'n' ? { generation, offset } : null);
    }
  }
  if (!startsWith(bytes, at, 'trailer')) return null;
  const trailer = PDFObjectParser.forBytes(bytes.subarray(at + 'trailer'.length), PDFContext.create()).parseObject();
  return trailer instanceof PDFDict ? trailer : null;
}

// A cross-reference stream at `start`: its entries noted, its dictionary returned.
function readXrefStream(bytes, start, note) {
  const stream = objectAt(bytes, start);
  if (!(stream instanceof PDFRawStream)) return null;
  for (const entry of PDFXRefStreamParser.forStream(stream).parseEntries()) {
    const number = entry.ref.objectNumber;
    if (entry.deleted) note(number, null);
    // In an object stream the generation is 0 and the entry's second field the index.
    else if (entry.inObjectStream) note(number, { generation: 0, stream: entry.offset, index: entry.ref.generationNumber });
    else note(number, { generation: entry.ref.generationNumber, offset: entry.offset });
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
 * What the newest cross-reference section says of every object number: { generation, offset }
 * for an object in the body, { generation: 0, stream, index } for one in an object stream,
 * null when it is free; with the newest trailer's /Root as `root`, that trailer (or stream
 * dictionary) as `trailer` and the newest section's offset as `start`. Null for the whole when
 * the sections cannot be read from the file's `startxref` on.
 */
export function readCrossReference(bytes) {
  const entries = new Map();
  const note = (number, entry) => {
    if (!entries.has(number)) entries.set(number, entry);
  };
  const start = lastStartXref(bytes);
  const pending = [start];
  const seen = new Set();
  let root;
  let trailer;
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
      root ??= dict.get(ROOT);
      trailer ??= dict;
      // In a file with both forms the table's entries come first, then its stream's, then older sections.
      const stream = offsetIn(dict, XREF_STREAM, bytes);
      if (stream !== null) pending.unshift(stream);
      if (dict.has(PREV)) pending.push(offsetIn(dict, PREV, bytes));
    }
  } catch {
    return null;
  }
  return { entries, root, trailer, start };
}

/**
 * A lookup of single objects where the cross-reference places them, parsed when asked for.
 * Gives undefined for what it cannot read; a reference whose generation is not the one the
 * cross-reference holds gives null, as a reader takes it.
 */
export function objectReader(bytes, { entries }) {
  // One for every object read: creating one costs more than parsing a small object.
  const context = PDFContext.create();
  const objectStreams = new Map();
  const inObjectStream = (number, index) => {
    if (!objectStreams.has(number)) {
      const entry = entries.get(number);
      const stream = entry && entry.offset !== undefined ? objectAt(bytes, entry.offset, context) : undefined;
      let decoded = null;
      if (stream instanceof PDFRawStream) {
        try {
          decoded = streamBytesAtMost(stream, MOST_OBJECT_STREAM_BYTES);
        } catch {
          decoded = null;
        }
      }
      const first = decoded && stream.dict.get(FIRST);
      const count = decoded && stream.dict.get(COUNT);
      const start = first instanceof PDFNumber ? first.asNumber() : -1;
      // The header: pairs of object number and offset, one pair for each object.
      const header = start >= 0 && count instanceof PDFNumber
        ? text(decoded, 0, Math.min(start, decoded.length)).trim().split(/\s+/).map(Number)
        : null;
      objectStreams.set(number, header && { decoded, first: start, header });
    }
    const held = objectStreams.get(number);
    const offset = held?.header[index * 2 + 1];
    if (!Number.isSafeInteger(offset)) return undefined;
    return PDFObjectParser.forBytes(held.decoded.subarray(held.first + offset), context).parseObject();
  };
  return (ref) => {
    if (!(ref instanceof PDFRef)) return undefined;
    const entry = entries.get(ref.objectNumber);
    if (entry === undefined) return undefined;
    if (entry === null || entry.generation !== ref.generationNumber) return null;
    try {
      return entry.offset !== undefined ? objectAt(bytes, entry.offset, context) : inObjectStream(entry.stream, entry.index);
    } catch {
      return undefined;
    }
  };
}
