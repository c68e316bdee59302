// Small hostile PDFs, written byte by byte with a correct cross-reference table: decompression
// bombs (a few KB on disk that inflate to gigabytes) in a stamp record's place, in a page's
// content and in an image, records of huge strings, and page trees that loop or nest 10,000
// levels deep.
import { deflateSync } from 'node:zlib';

// One deflate block of fixed Huffman codes: a literal zero when `first`, then `copies` copies
// of 258 bytes at distance 1. With 1,030 copies a block ends on a byte boundary.
function zerosBlock(copies, first, final) {
  const out = new Uint8Array(Math.ceil((18 + copies * 13) / 8));
  let bit = 0;
  const put = (value, count) => {
    for (let i = 0; i < count; i += 1) {
      if ((value >> i) & 1) out[bit >> 3] |= 1 << (bit & 7);
      bit += 1;
    }
  };
  // Huffman codes go most significant bit first.
  const code = (value, count) => {
    for (let i = count - 1; i >= 0; i -= 1) {
      if ((value >> i) & 1) out[bit >> 3] |= 1 << (bit & 7);
      bit += 1;
    }
  };
  put(final ? 1 : 0, 1);
  put(1, 2);
  if (first) code(0x30, 8);
  for (let k = 0; k < copies; k += 1) {
    code(0xc5, 8);
    code(0, 5);
  }
  code(0, 7);
  return out.subarray(0, bit / 8);
}

// zlib data that inflates to 1 + 258 × 1,030 × `blocks` zero bytes. Every block but the first
// and the last is the same 1,675 bytes, so that deflating the whole again packs it tightly.
export function zerosDeflated(blocks) {
  const first = zerosBlock(1030, true, blocks === 1);
  const middle = zerosBlock(1030, false, false);
  const last = zerosBlock(1030, false, true);
  const out = new Uint8Array(2 + first.length + Math.max(0, blocks - 1) * middle.length + 4);
  out.set([0x78, 0x01]);
  out.set(first, 2);
  let at = 2 + first.length;
  for (let block = 1; block < blocks; block += 1) {
    out.set(block === blocks - 1 ? last : middle, at);
    at += middle.length;
  }
  const size = 1 + blocks * 1030 * 258;
  const adler = ((size % 65521) * 65536 + 1) >>> 0;
  out.set([adler >>> 24, (adler >>> 16) & 255, (adler >>> 8) & 255, adler & 255], at);
  return out;
}

/** Zero bytes of about `size` behind three layers of Flate: { filter, data } for a stream. */
export function flateBomb(size) {
  const data = deflateSync(deflateSync(zerosDeflated(Math.ceil(size / (1030 * 258)))));
  return { filter: '[/FlateDecode /FlateDecode /FlateDecode]', data };
}

/**
 * A PDF of numbered objects: `objects[n - 1]` is object n, either its text or { dict, data }
 * for a stream (binary data). Object 1 must be the catalog.
 */
export function rawPdf(objects) {
  const parts = [Buffer.from('%PDF-1.7\n%\xe2\xe3\xcf\xd3\n', 'latin1')];
  let length = parts[0].length;
  const offsets = [];
  objects.forEach((object, index) => {
    offsets.push(length);
    const chunks = typeof object === 'string'
      ? [`${index + 1} 0 obj\n${object}\nendobj\n`]
      : [`${index + 1} 0 obj\n<< ${object.dict} /Length ${object.data.length} >>\nstream\n`, object.data, '\nendstream\nendobj\n'];
    for (const chunk of chunks) {
      const buffer = typeof chunk === 'string' ? Buffer.from(chunk, 'latin1') : Buffer.from(chunk);
      parts.push(buffer);
      length += buffer.length;
    }
  });
  let table = `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) table += `${String(offset).padStart(10, '0')} 00000 n \n`;
  table += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${length}\n%%EOF\n`;
  parts.push(Buffer.from(table, 'latin1'));
  return new Uint8Array(Buffer.concat(parts));
}

const RECORD = { version: 1, page: 1, x: 35, y: 50, w: 300, values: { until: '2027-03-31', approver: 'Bo Bomb', authorized: '2026-11-30' } };
const hexText = (text) => `<FEFF${Buffer.from(text, 'utf16le').swap16().toString('hex').toUpperCase()}>`;
const DRAWING = 'q\n1 0 0 1 20 30 cm\n1 0 0 1 0 0 cm\n100 0 0 40 0 0 cm\n/Stamp1 Do\nQ\n';
const catalog = '<< /Type /Catalog /Pages 2 0 R >>';
const onePage = '<< /Type /Pages /Kids [3 0 R] /Count 1 >>';
const page = (contents, resources = '<< >>') => `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources ${resources} /Contents ${contents} >>`;
const text = (words) => ({ dict: '', data: Buffer.from(`BT /F1 24 Tf 72 700 Td (${words}) Tj ET`, 'latin1') });
const FONT = '<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>';

/** A stream in a stamp record's place whose data inflate to `size` bytes. */
export function recordBomb(size = 2 ** 31) {
  const bomb = flateBomb(size);
  return rawPdf([
    catalog, onePage, page('[4 0 R 5 0 R]', FONT), text('Record bomb'),
    { dict: `/Filter ${bomb.filter} /VELMStampV1 ${hexText(JSON.stringify(RECORD))}`, data: bomb.data },
  ]);
}

/** A page whose second content stream inflates to `size` bytes. */
export function contentBomb(size = 2 ** 31) {
  const bomb = flateBomb(size);
  return rawPdf([catalog, onePage, page('[4 0 R 5 0 R]', FONT), text('Content bomb'), { dict: `/Filter ${bomb.filter}`, data: bomb.data }]);
}

/** A page that paints an image of `side` × `side` RGB pixels whose data inflate to `size` bytes. */
export function imageBomb(side = 50000, size = 2 ** 31) {
  const bomb = flateBomb(size);
  return rawPdf([
    catalog, onePage,
    page('[4 0 R 6 0 R]', `<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> /XObject << /Im1 5 0 R >> >>`),
    text('Image bomb'),
    { dict: `/Type /XObject /Subtype /Image /Width ${side} /Height ${side} /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter ${bomb.filter}`, data: bomb.data },
    { dict: '', data: Buffer.from('q 200 0 0 200 100 100 cm /Im1 Do Q', 'latin1') },
  ]);
}

/** A record whose text is a string of `length` digits or bytes, hexadecimal or literal. */
export function hugeRecordString(kind, length = 2 * 1024 * 1024) {
  const padded = JSON.stringify({ ...RECORD, pad: 'A'.repeat(kind === 'hex' ? length / 4 : length) });
  const key = kind === 'hex' ? hexText(padded) : `(${padded})`;
  return rawPdf([catalog, onePage, page('[4 0 R 5 0 R]', FONT), text('Huge record'), { dict: `/VELMStampV1 ${key}`, data: Buffer.from(DRAWING) }]);
}

/** A page tree whose root names itself among its kids. */
export function loopingPageTree() {
  return rawPdf([catalog, '<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 >>', page('4 0 R', FONT), text('Looping tree')]);
}

/** A page tree of `levels` nodes, each the only kid of the one above, with one page at the bottom. */
export function deepPageTree(levels = 10000) {
  const objects = [catalog];
  for (let level = 0; level < levels; level += 1) {
    const number = 2 + level;
    const kid = level === levels - 1 ? levels + 2 : number + 1;
    const parent = level === 0 ? '' : ` /Parent ${number - 1} 0 R`;
    objects.push(`<< /Type /Pages /Kids [${kid} 0 R] /Count 1${parent} >>`);
  }
  objects.push(`<< /Type /Page /Parent ${levels + 1} 0 R /MediaBox [0 0 612 792] /Resources ${FONT} /Contents ${levels + 3} 0 R >>`);
  objects.push(text('Deep tree'));
  return rawPdf(objects);
}

const TOO_MUCH_CONTENT = 'Could not open PDF: The content of page 1 inflates to more than 128 MiB, more than this editor draws.';
const loaded = (name) => `Loaded ${name}. Drag stamp to position.`;

/** Each hostile file as [file name, bytes, the status line its open ends with]. */
export function hostileOpens() {
  return [
    ['record-bomb.pdf', recordBomb(), TOO_MUCH_CONTENT],
    ['content-bomb.pdf', contentBomb(), TOO_MUCH_CONTENT],
    ['image-bomb.pdf', imageBomb(), loaded('image-bomb.pdf')],
    ['hex-record.pdf', hugeRecordString('hex'), loaded('hex-record.pdf')],
    ['literal-record.pdf', hugeRecordString('literal'), loaded('literal-record.pdf')],
    ['loop.pdf', loopingPageTree(), 'Could not open PDF: The page tree loops: object 2 appears in it more than once.'],
    ['deep.pdf', deepPageTree(), 'Could not open PDF: The page tree is nested more than 256 levels deep.'],
  ];
}
