// A stream's decoded bytes, never more than a given number: a few kilobytes of a file may
// inflate to gigabytes, and what the editor reads itself (records, content it checks) is small.
import pako from 'pako';
import { PDFArray, PDFDict, PDFName, PDFRawStream, decodePDFRawStream } from 'pdf-lib';

const FILTER = PDFName.of('Filter');
const DECODE_PARMS = PDFName.of('DecodeParms');
const FLATE = PDFName.of('FlateDecode');

class TooLarge extends Error {}

// Inflates zlib data into at most `limit` bytes; null when it holds more. pdf-lib's own inflater
// decodes a whole deflate block at a time, and one block may hold gigabytes. With `keep` false
// only the length is kept, as a Uint8Array's length of a buffer never filled.
function inflateAtMost(data, limit, keep = true) {
  const chunks = [];
  let length = 0;
  const inflator = new pako.Inflate({ chunkSize: 64 * 1024 });
  inflator.onData = (chunk) => {
    length += chunk.length;
    if (length > limit) throw new TooLarge();
    if (keep) chunks.push(chunk);
  };
  // As pako's own, but without joining the chunks, which is done here once.
  inflator.onEnd = (status) => {
    inflator.err = status;
    inflator.msg = inflator.strm.msg;
  };
  try {
    inflator.push(data, true);
  } catch (failure) {
    if (failure instanceof TooLarge) return null;
    throw failure;
  }
  if (inflator.err && length === 0) throw new Error(inflator.msg || 'The stream cannot be inflated');
  if (!keep) return { length };
  const out = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

// One filter other than Flate, through pdf-lib's decoders, whose blocks are small.
function decodeAtMost(data, filter, parms, limit) {
  const dict = new Map([[FILTER, filter], [DECODE_PARMS, parms]]);
  const decoded = decodePDFRawStream({ dict: { lookup: (key) => dict.get(key) }, contents: data });
  const bytes = decoded.getBytes(limit + 1);
  return bytes.length > limit ? null : bytes;
}

function decodedAtMost(stream, limit, keep) {
  if (!(stream instanceof PDFRawStream)) {
    const bytes = stream.getUnencodedContents();
    return bytes.length > limit ? null : bytes;
  }
  const { dict } = stream;
  const value = dict.lookup(FILTER);
  const filters = value instanceof PDFArray ? value.asArray().map((f) => dict.context.lookup(f)) : value ? [value] : [];
  const parms = dict.lookup(DECODE_PARMS);
  let bytes = stream.contents;
  for (const [index, filter] of filters.entries()) {
    if (!(filter instanceof PDFName)) throw new Error('The stream names an unknown filter');
    // Flate's parameters are not applied, as pdf-lib applies none either.
    const last = index === filters.length - 1;
    bytes = filter === FLATE
      ? inflateAtMost(bytes, limit, keep || !last)
      : decodeAtMost(bytes, filter, parms instanceof PDFArray ? parms.lookupMaybe(index, PDFDict) : parms, limit);
    if (bytes === null) return null;
  }
  return bytes.length > limit ? null : bytes;
}

/**
 * The decoded bytes of a stream, or null when they would be more than `limit`. Throws when
 * the stream cannot be decoded (an unknown filter, damaged data).
 */
export function streamBytesAtMost(stream, limit) {
  return decodedAtMost(stream, limit, true);
}

/** How many bytes a stream decodes to, or null when more than `limit`; throws as streamBytesAtMost. */
export function streamLengthAtMost(stream, limit) {
  const decoded = decodedAtMost(stream, limit, false);
  return decoded === null ? null : decoded.length;
}
