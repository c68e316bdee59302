// Hostile files opened in the desktop host (WebKitGTK under Xvfb) and in headless Chromium:
// decompression bombs of a few KB in a record's place, in a page's content and in an image,
// records of 50 MB strings, and page trees that loop or nest 10,000 levels deep. Figures: how
// the open ended, its time, and the web process's peak resident memory beside its level before
// the open. Target: the page answers afterwards and its peak stays under 1 GiB for every file.
//
//   node --import ./tests/support/polyfills.mjs bench/hostile-files.mjs [--engines host,chromium]
//     [--files hex,literal]
//
// The machine is shared: other work on it shows in these figures.
import '../tests/support/polyfills.mjs';
import { startXvfb } from '../tests/desktop/support/host.mjs';
import {
  contentBomb,
  deepPageTree,
  hugeRecordString,
  imageBomb,
  loopingPageTree,
  recordBomb,
} from '../tests/support/hostile-pdfs.mjs';
import { inChromium, inHost } from './web-process.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at >= 0 ? process.argv[at + 1] : fallback;
};
const engines = option('engines', 'host,chromium').split(',');
// Only the files whose names hold one of these words, for instance `--files record`.
const only = option('files', '').split(',');

const files = [
  ['record stream inflating to 4 GiB', 'record-bomb.pdf', recordBomb(2 ** 32)],
  ['page content inflating to 4 GiB', 'content-bomb.pdf', contentBomb(2 ** 32)],
  ['image of 50,000 × 50,000 pixels inflating to 4 GiB', 'image-bomb.pdf', imageBomb(50000, 2 ** 32)],
  ['hexadecimal record string of 50 MB', 'hex-record.pdf', hugeRecordString('hex', 50 * 1024 * 1024)],
  ['literal record string of 50 MB', 'literal-record.pdf', hugeRecordString('literal', 50 * 1024 * 1024)],
  ['page tree with a loop', 'loop.pdf', loopingPageTree()],
  ['page tree 10,000 levels deep', 'deep.pdf', deepPageTree(10000)],
];

const xvfb = engines.includes('host') ? await startXvfb() : null;
try {
  for (const [title, name, bytes] of files.filter(([, file]) => only.some((word) => file.includes(word)))) {
    const base64 = Buffer.from(bytes).toString('base64');
    console.log(`${title}, file ${(bytes.length / 1024).toFixed(1)} KiB:`);
    for (const engine of engines) {
      const result = engine === 'host' ? await inHost(xvfb, base64, name) : await inChromium(base64, name);
      const outcome = result.error ?? `"${result.status}" after ${(result.ms / 1000).toFixed(2)} s`;
      console.log(`  ${engine === 'host' ? 'desktop host (WebKitGTK)' : 'chromium (secondary)'}: ${outcome}; `
        + `web process peak ${result.peakMiB.toFixed(0)} MiB, ${result.beforeMiB.toFixed(0)} MiB before the open`);
    }
  }
} finally {
  await xvfb?.stop();
}
process.exit(0);
