// pdf-lib reads a string object by adding one character at a time to a JavaScript string: a
// file with a string of 50 MB took 45 s and 2 GB to load. The same reading, done in one pass
// over the bytes, is installed in its parser here; the strings it gives are the same. Names are
// read the same way, which halves the time that reading a page's dictionary takes.
//
// A string longer than any the editor reads (a record is far shorter) keeps its written bytes
// instead of its text: its text is made only when something asks for it, and writing it copies
// the bytes. A file whose string of 50 MB stays page content then costs the page no copy of it
// as text, which takes two bytes a character.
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

/** Longer than this, a string's text is made from its written bytes only when it is asked for. */
export const LONGEST_STRING_READ = 1024 * 1024;

// The written bytes of a long string and their text on demand, for either kind of string. The
// base class's constructor sets `value`, which is then made from the bytes instead.
function keepingWrittenBytes(Base, open, close) {
  return class extends Base {
    #written;

    constructor(written) {
      super('');
      this.#written = written;
    }

    get value() {
      return latin1(this.#written, 0, this.#written.length);
    }

    set value(_text) {}

    get writtenLength() {
      return this.#written.length;
    }

    // The base class reads `value` at every character: read on a string of the text made once.
    asBytes() {
      return Base.of(this.value).asBytes();
    }

    decodeText() {
      return Base.of(this.value).decodeText();
    }

    sizeInBytes() {
      return this.#written.length + 2;
    }

    copyBytesInto(buffer, offset) {
      buffer[offset] = open;
      buffer.set(this.#written, offset + 1);
      buffer[offset + 1 + this.#written.length] = close;
      return this.#written.length + 2;
    }
  };
}

const LongHexString = keepingWrittenBytes(PDFHexString, LESS_THAN, GREATER_THAN);
const LongString = keepingWrittenBytes(PDFString, LEFT_PAREN, RIGHT_PAREN);

/** How many bytes a string object's text takes as written, without making a long string's text. */
export function writtenStringLength(string) {
  return string instanceof LongHexString || string instanceof LongString ? string.writtenLength : string.value.length;
}

// Everything up to the closing '>' is the string's text.
PDFObjectParser.prototype.parseHexString = function parseHexString() {
  const stream = this.bytes;
  stream.assertNext(LESS_THAN);
  const start = stream.offset();
  let end = stream.bytes.indexOf(GREATER_THAN, start);
  if (end < 0 || end > stream.length) end = stream.length;
  stream.moveTo(end);
  const string = end - start > LONGEST_STRING_READ
    ? new LongHexString(stream.bytes.subarray(start, end))
    : PDFHexString.of(latin1(stream.bytes, start, end));
  stream.assertNext(GREATER_THAN);
  return string;
};

/**
 * Where the literal string whose '(' stands at `start` ends: the offset of the ')' that balances
 * it, parentheses escaped by a backslash not counted, looking no further than `length`; -1 when
 * none does. It jumps from one parenthesis or backslash to the next.
 */
export function literalStringClose(bytes, start, length = bytes.length) {
  const nextOf = (byte, from) => {
    const at = bytes.indexOf(byte, from);
    return at < 0 || at >= length ? length : at;
  };
  let open = nextOf(LEFT_PAREN, start);
  let close = nextOf(RIGHT_PAREN, start);
  let backslash = nextOf(BACKSLASH, start);
  let depth = 0;
  let escaped = false;
  let at = start;
  for (;;) {
    const next = Math.min(open, close, backslash);
    if (next >= length) return -1;
    // An ordinary byte after a backslash is what it escaped.
    if (next > at) escaped = false;
    const byte = bytes[next];
    if (byte === BACKSLASH) {
      escaped = !escaped;
      backslash = nextOf(BACKSLASH, next + 1);
    } else {
      if (!escaped) depth += byte === LEFT_PAREN ? 1 : -1;
      escaped = false;
      if (byte === LEFT_PAREN) open = nextOf(LEFT_PAREN, next + 1);
      else close = nextOf(RIGHT_PAREN, next + 1);
    }
    if (depth === 0) return next;
    at = next + 1;
  }
}

// Up to the ')' that balances the opening '(', with parentheses escaped by a backslash not counted.
PDFObjectParser.prototype.parseString = function parseString() {
  const stream = this.bytes;
  const { bytes } = stream;
  const start = stream.offset();
  const at = literalStringClose(bytes, start, stream.length);
  if (at < 0) {
    stream.moveTo(stream.length);
    throw new Error(`Unbalanced parenthesis in the string at offset ${start}`);
  }
  stream.moveTo(at + 1);
  return at - start - 1 > LONGEST_STRING_READ
    ? new LongString(bytes.subarray(start + 1, at))
    : PDFString.of(latin1(bytes, start + 1, at));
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
