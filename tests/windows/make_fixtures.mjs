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

import { decodePng, iconImages } from '../support/png.mjs';

const [icoPath, outDir] = process.argv.slice(2);
if (!icoPath || !outDir) throw new Error('usage: node make_fixtures.mjs <icon.ico> <output folder>');
mkdirSync(outDir, { recursive: true });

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
