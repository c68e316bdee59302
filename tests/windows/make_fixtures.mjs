// Writes what the Windows test programs read beside them, into <output folder>:
//   icon-<size>.rgba  the pixels of each PNG image of <icon.ico>, RGBA rows top-down, for
//                     comparing the window icon with the image it was taken from;
//   alpha-zero.ico, one-alpha.ico, monochrome.ico  32 x 32 bitmap icons for the cases that the
//                     editor's own PNG icon cannot show (the resource scripts beside this file
//                     compile them into fixture modules).
// The bitmap icons' pictures follow the rules that windows_resources_test.cpp checks against:
// colour (x, y) is blue 8x, green 8y, red 200; the mask is white (transparent) where x < y.
//
//   node make_fixtures.mjs <icon.ico> <output folder>
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { inflateSync } from 'node:zlib';

const [icoPath, outDir] = process.argv.slice(2);
if (!icoPath || !outDir) throw new Error('usage: node make_fixtures.mjs <icon.ico> <output folder>');
mkdirSync(outDir, { recursive: true });

// The images of an icon file, each with its directory entry's size (0 stands for 256).
function iconImages(ico) {
  if (ico.readUInt16LE(0) !== 0 || ico.readUInt16LE(2) !== 1) throw new Error(`${icoPath} is not an icon file`);
  const images = [];
  for (let i = 0; i < ico.readUInt16LE(4); i++) {
    const entry = 6 + i * 16;
    const size = ico[entry] || 256;
    const length = ico.readUInt32LE(entry + 8);
    const offset = ico.readUInt32LE(entry + 12);
    images.push({ size, data: ico.subarray(offset, offset + length) });
  }
  return images;
}

// An 8-bit RGBA, non-interlaced PNG's pixels (the only kind the icon holds).
function decodePng(png) {
  let at = 8;
  let width = 0;
  let height = 0;
  const idat = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 6 || body[12] !== 0) throw new Error('not an 8-bit RGBA non-interlaced PNG');
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 4;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= 4 ? out[y * stride + x - 4] : 0;
      const up = y > 0 ? out[(y - 1) * stride + x] : 0;
      const upLeft = x >= 4 && y > 0 ? out[(y - 1) * stride + x - 4] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      } else if (filter !== 0) throw new Error(`PNG filter ${filter}`);
      out[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  return { width, height, rgba: out };
}

for (const { size, data } of iconImages(readFileSync(icoPath))) {
  const image = decodePng(data);
  if (image.width !== size || image.height !== size) throw new Error(`the ${size}-pixel entry holds ${image.width} x ${image.height}`);
  writeFileSync(path.join(outDir, `icon-${size}.rgba`), image.rgba);
}

// One-image icon files of 32 x 32 bitmaps: an info header, colours bottom-up, then the mask.
const SIDE = 32;
const transparent = (x, y) => x < y;

function bitmapIcon(bitCount, colourRows) {
  const palette = bitCount === 1 ? Buffer.from([0, 0, 0, 0, 255, 255, 255, 0]) : Buffer.alloc(0);
  const maskRows = [];
  for (let y = 0; y < SIDE; y++) {
    const row = Buffer.alloc(4);
    for (let x = 0; x < SIDE; x++) if (transparent(x, y)) row[x >> 3] |= 0x80 >> (x & 7);
    maskRows.push(row);
  }
  const bits = Buffer.concat([...colourRows.slice().reverse(), ...maskRows.slice().reverse()]);
  const header = Buffer.alloc(40);
  header.writeUInt32LE(40, 0);
  header.writeInt32LE(SIDE, 4);
  header.writeInt32LE(SIDE * 2, 8);  // colours and mask together
  header.writeUInt16LE(1, 12);
  header.writeUInt16LE(bitCount, 14);
  header.writeUInt32LE(bits.length, 20);
  header.writeUInt32LE(bitCount === 1 ? 2 : 0, 32);
  const image = Buffer.concat([header, palette, bits]);

  const directory = Buffer.alloc(22);
  directory.writeUInt16LE(1, 2);
  directory.writeUInt16LE(1, 4);
  directory[6] = SIDE;
  directory[7] = SIDE;
  directory[8] = bitCount === 1 ? 2 : 0;
  directory.writeUInt16LE(1, 10);
  directory.writeUInt16LE(bitCount, 12);
  directory.writeUInt32LE(image.length, 14);
  directory.writeUInt32LE(22, 18);
  return Buffer.concat([directory, image]);
}

function colourRows(alphaAt) {
  const rows = [];
  for (let y = 0; y < SIDE; y++) {
    const row = Buffer.alloc(SIDE * 4);
    for (let x = 0; x < SIDE; x++) row.set([8 * x, 8 * y, 200, alphaAt(x, y)], x * 4);
    rows.push(row);
  }
  return rows;
}

function monochromeRows() {
  const rows = [];
  for (let y = 0; y < SIDE; y++) {
    const row = Buffer.alloc(4);
    for (let x = 0; x < SIDE; x += 2) row[x >> 3] |= 0x80 >> (x & 7);
    rows.push(row);
  }
  return rows;
}

writeFileSync(path.join(outDir, 'alpha-zero.ico'), bitmapIcon(32, colourRows(() => 0)));
writeFileSync(path.join(outDir, 'one-alpha.ico'), bitmapIcon(32, colourRows((x, y) => (x === 5 && y === 7 ? 0x80 : 0))));
writeFileSync(path.join(outDir, 'monochrome.ico'), bitmapIcon(1, monochromeRows()));
