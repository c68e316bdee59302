// What the renderer is given of a file. A string in a record's place longer than any record is
// page content, and the editor keeps it as it is; but the renderer reads every dictionary of a
// page's content streams whole and builds such a string up character by character (a string of
// 50 MB took it past a gigabyte), though it draws nothing from it. The renderer is given the
// file followed by an update in which each stream that holds such a string holds an empty one
// in its place: the pages it draws are the same, and the file itself is not changed.
import { asciiBytes as ascii, joinedBytes as joined } from './byte-parts.js';
import { readCrossReference } from './cross-reference.js';
import { literalStringClose } from './pdf-lib-strings.js';
import { MOST_RECORD_STRING, recordKeyEnds } from './records.js';

const PERCENT = 0x25;
const LEFT_PAREN = 0x28;
const RIGHT_PAREN = 0x29;
const LESS_THAN = 0x3c;
const GREATER_THAN = 0x3e;

const isWhite = (byte) => byte === 0x20 || byte === 0x0a || byte === 0x0d || byte === 0x09 || byte === 0x0c || byte === 0x00;

function skipWhiteAndComments(bytes, at) {
  for (;;) {
    while (at < bytes.length && isWhite(bytes[at])) at += 1;
    if (bytes[at] !== PERCENT) return at;
    while (at < bytes.length && bytes[at] !== 0x0a && bytes[at] !== 0x0d) at += 1;
  }
}

// Where the string that starts at `at` ends (the offset after its closing delimiter), or -1 when
// no string starts there or it does not end.
function stringEnd(bytes, at) {
  if (bytes[at] === LESS_THAN && bytes[at + 1] !== LESS_THAN) {
    const close = bytes.indexOf(GREATER_THAN, at + 1);
    return close < 0 ? -1 : close + 1;
  }
  if (bytes[at] !== LEFT_PAREN) return -1;
  const close = literalStringClose(bytes, at);
  return close < 0 ? -1 : close + 1;
}

// The overlong strings in a record's place, as [start, end) of each, in file order.
function overlongRecordStrings(bytes) {
  const found = [];
  for (const keyEnd of recordKeyEnds(bytes)) {
    const start = skipWhiteAndComments(bytes, keyEnd);
    const end = stringEnd(bytes, start);
    if (end >= 0 && end - start - 2 > MOST_RECORD_STRING) found.push([start, end]);
  }
  return found;
}

// An update to follow `bytes` (whose cross-reference is `xref`) that gives each of `objects`
// ({ number, generation, parts }, parts being the object's bytes from "n g obj" on) new bytes.
function updateAfter(bytes, xref, objects) {
  const parts = [ascii('\n')];
  let offset = bytes.length + 1;
  let table = 'xref\n';
  for (const { number, generation, parts: written } of objects) {
    table += `${number} 1\n${String(offset).padStart(10, '0')} ${String(generation).padStart(5, '0')} n\r\n`;
    for (const part of [...written, ascii('\n')]) {
      parts.push(part);
      offset += part.length;
    }
  }
  // The newest trailer's entries that say what the document is, and the section it updates.
  let size = 1 + Math.max(0, ...objects.map(({ number }) => number));
  for (const [number] of xref.entries) size = Math.max(size, number + 1);
  const kept = [];
  for (const [key, value] of xref.trailer.entries()) {
    const name = key.asString();
    if (name === '/Size') size = Math.max(size, Number(value.toString()) || 0);
    if (['/Root', '/Info', '/ID', '/Encrypt'].includes(name)) kept.push(`${name} ${value.toString()}`);
  }
  parts.push(ascii(`${table}trailer\n<< /Size ${size} ${kept.join(' ')} /Prev ${xref.start} >>\nstartxref\n${offset}\n%%EOF\n`));
  return joined(parts);
}

/**
 * `bytes` as the renderer is given them: the same bytes when they hold no string in a record's
 * place longer than any record, or when their cross-reference cannot be read (the renderer then
 * reads them whole anyway); else a copy followed by the update that empties those strings.
 */
export function rendererView(bytes) {
  const strings = overlongRecordStrings(bytes);
  if (strings.length === 0) return bytes;
  const xref = readCrossReference(bytes);
  if (!xref || xref.start === null) return bytes;
  // The objects the renderer reads, by where they start; each runs up to the next one.
  const objects = [...xref.entries]
    .filter(([, entry]) => entry !== null && entry.offset !== undefined)
    .map(([number, entry]) => ({ number, generation: entry.generation, offset: entry.offset }))
    .sort((a, b) => a.offset - b.offset);
  const emptied = new Map();
  for (const [start, end] of strings) {
    let low = 0;
    let high = objects.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (objects[middle].offset <= start) low = middle;
      else high = middle - 1;
    }
    const object = objects[low];
    // A string before the first object is in none that the renderer reads.
    if (!object || object.offset > start) continue;
    if (!emptied.has(object)) emptied.set(object, { end: objects[low + 1]?.offset ?? bytes.length, strings: [] });
    emptied.get(object).strings.push([start, end]);
  }
  if (emptied.size === 0) return bytes;
  const replaced = [...emptied].map(([object, { end, strings: inside }]) => {
    const parts = [];
    let from = object.offset;
    for (const [start, stop] of inside) {
      const open = bytes[start];
      parts.push(bytes.subarray(from, start), Uint8Array.of(open, open === LESS_THAN ? GREATER_THAN : RIGHT_PAREN));
      from = stop;
    }
    parts.push(bytes.subarray(from, end));
    return { number: object.number, generation: object.generation, parts };
  });
  return joined([bytes, updateAfter(bytes, xref, replaced)]);
}

// Two pixels, so that the renderer's limit of one pixel leaves it out as it leaves out every image.
const PLACEHOLDER = '<< /Type /XObject /Subtype /Image /Width 1 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 2 >>\nstream\n\u0000\u0000\nendstream\nendobj';

/**
 * An update to follow `bytes` in which each image of `imageRefs` is a placeholder of two pixels;
 * null when the file's cross-reference cannot be read. The check gives it to the renderer after
 * the stamped file: the renderer loads every image of a page that it reads in pieces, and the
 * stamp images, which the check leaves out of the drawing anyway, would be most of the file.
 */
export function imagePlaceholders(bytes, imageRefs) {
  const xref = readCrossReference(bytes);
  if (!xref || xref.start === null) return null;
  const objects = imageRefs.map((ref) => ({
    number: ref.objectNumber,
    generation: ref.generationNumber,
    parts: [ascii(`${ref.objectNumber} ${ref.generationNumber} obj\n${PLACEHOLDER}`)],
  }));
  return updateAfter(bytes, xref, objects);
}
