// Benchmark of the stamp records on a 400-page PDF: writing 100 stamps into it and
// extracting the 100 records again from the result. Prints the median of several runs
// and the peak RSS. The write is timed with one embedded image shared by the stamps,
// so that it measures the records' own work; one further run embeds an image for
// every stamp as a real save does, where pdf-lib's PNG decoding and compression
// dominate.
// Run: node --import ./tests/support/polyfills.mjs bench/records.mjs [runs]
import { performance } from 'node:perf_hooks';
import { PDFDocument } from 'pdf-lib';
import { extractStampRecords, writeStampToPage } from '../frontend/src/records.js';
import { previewViewports, record, stampPng } from '../tests/records/support.mjs';
import { median, textPdf } from './support.mjs';

const PAGES = 400;
const STAMPS = 100;
const runs = Number(process.argv[2] ?? 5);

const records = Array.from({ length: STAMPS }, (_, i) => record(1 + ((i * 4) % PAGES), 35 + (i % 7) * 10, 50 + (i % 5) * 40, 300));

let writeCallsMs = [];

async function writeStamps(bytes, viewports, imagePerStamp) {
  const doc = await PDFDocument.load(bytes, { updateMetadata: false });
  const shared = imagePerStamp ? null : await doc.embedPng(stampPng);
  let spent = 0;
  for (const rec of records) {
    const image = shared ?? (await doc.embedPng(stampPng));
    const start = performance.now();
    writeStampToPage(doc, rec, viewports[rec.page - 1], image);
    spent += performance.now() - start;
  }
  writeCallsMs.push(spent);
  return doc.save({ updateFieldAppearances: false });
}

async function measure(label, work, count = runs) {
  const times = [];
  let result;
  for (let i = 0; i < count; i += 1) {
    const start = performance.now();
    result = await work();
    times.push(performance.now() - start);
  }
  console.log(`${label}: median ${median(times).toFixed(1)} ms over ${times.length} runs (min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)})`);
  return result;
}

const plain = await textPdf(PAGES);
const viewports = await previewViewports(plain);
console.log(`document: ${PAGES} pages, ${(plain.length / 1024).toFixed(0)} KiB; ${STAMPS} stamps of 1997 x 788`);

await measure(`write ${STAMPS} stamps (load, write, save)`, () => writeStamps(plain, viewports, false));
console.log(`  of which writeStampToPage x ${STAMPS}: median ${median(writeCallsMs).toFixed(1)} ms`);
writeCallsMs = [];
const stamped = await measure(`write ${STAMPS} stamps, each with its own image (load, embed, write, save)`, () => writeStamps(plain, viewports, true), 1);
console.log(`  of which writeStampToPage x ${STAMPS}: ${writeCallsMs[0].toFixed(1)} ms; stamped document ${(stamped.length / 1024 / 1024).toFixed(1)} MiB`);
const extracted = await measure(`extract ${STAMPS} records (load, find, remove, re-save)`, () => extractStampRecords(stamped));
if (extracted.records.length !== STAMPS) throw new Error(`found ${extracted.records.length} records, not ${STAMPS}`);
console.log(`peak RSS: ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MiB`);
