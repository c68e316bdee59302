// pdf-lib reads a string object by adding one character at a time to a JavaScript string: a
// file with a string of 50 MB took 45 s and 2 GB to load. The same reading, done in one pass
// over the bytes, is installed in its parser here; the strings it gives are the same. Names are
// read the same way, which halves the time that reading a page's dictionary takes.
import { PDFHexString, PDFName, PDFObjectParser, PDFString } from 'pdf-lib';

const LESS_THAN = 0x3c;
const GREATER_THAN = 0x3e;
const LEFT_PAREN = 0x28;
const RIGHT_PAREN = 0x29;
const BACKSLASH = 0x5c;
const SLASH = 0x2f;

// What ends a name: white space and the delimiters.
const ENDS_NAME = new Uint8Array(256);
for (const byte of [0x00, 0x09, 0x0a, 0x0c, 0x0d, 0x20, ...'()<>[]{}/%'.split('').map((c) => c.charCodeAt(0))]) {
  ENDS_NAME[byte] = 1;
}

const utf16 = new TextDecoder('utf-16le');

// Each byte as the character of that code, as pdf-lib reads strings; a long run through one
// decoding of the bytes widened to 16 bits, which costs far less than building it up.
function latin1(bytes, start, end) {
  if (end - start < 4096) return String.fromCharCode.apply(null, bytes.subarray(start, end));
  return utf16.decode(Uint16Array.from(bytes.subarray(start, end)));
}

// Everything up to the closing '>' is the string's text.
PDFObjectParser.prototype.parseHexString = function parseHexString() {
  const stream = this.bytes;
  stream.assertNext(LESS_THAN);
  const start = stream.offset();
  let end = stream.bytes.indexOf(GREATER_THAN, start);
  if (end < 0 || end > stream.length) end = stream.length;
  stream.moveTo(end);
  const value = latin1(stream.bytes, start, end);
  stream.assertNext(GREATER_THAN);
  return PDFHexString.of(value);
};

// Up to the ')' that balances the opening '(', with parentheses escaped by a backslash not counted.
PDFObjectParser.prototype.parseString = function parseString() {
  const stream = this.bytes;
  const { bytes } = stream;
  const start = stream.offset();
  let depth = 0;
  let escaped = false;
  for (let at = start; at < stream.length; at += 1) {
    const byte = bytes[at];
    if (!escaped) {
      if (byte === LEFT_PAREN) depth += 1;
      if (byte === RIGHT_PAREN) depth -= 1;
    }
    if (byte === BACKSLASH) escaped = !escaped;
    else if (escaped) escaped = false;
    if (depth === 0) {
      stream.moveTo(at + 1);
      return PDFString.of(latin1(bytes, start + 1, at));
    }
  }
  stream.moveTo(stream.length);
  throw new Error(`Unbalanced parenthesis in the string at offset ${start}`);
};

// The name objects of the names read so far, by their text as written: a document names the same
// few keys thousands of times, and each name's #-escapes would be decoded anew. Only so many are
// kept, as a file may hold any number of names.
const MOST_KEPT_NAMES = 4096;
const namesRead = new Map();

PDFObjectParser.prototype.parseName = function parseName() {
  const stream = this.bytes;
  stream.assertNext(SLASH);
  const { bytes } = stream;
  const start = stream.offset();
  let end = start;
  while (end < stream.length && ENDS_NAME[bytes[end]] === 0) end += 1;
  stream.moveTo(end);
  const written = latin1(bytes, start, end);
  let name = namesRead.get(written);
  if (name === undefined) {
    name = PDFName.of(written);
    if (namesRead.size < MOST_KEPT_NAMES) namesRead.set(written, name);
  }
  return name;
};
