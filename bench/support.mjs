// Helpers the node benchmarks share.
import { readFileSync } from 'node:fs';
import { PDFDocument, StandardFonts } from 'pdf-lib';

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length / 2;
  return sorted.length % 2 ? sorted[mid - 0.5] : (sorted[mid - 1] + sorted[mid]) / 2;
};

/** A Letter-size PDF of `pages` pages, each with 40 lines of text. */
export async function textPdf(pages) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let n = 1; n <= pages; n += 1) {
    const page = doc.addPage([612, 792]);
    for (let line = 0; line < 40; line += 1) {
      page.drawText(`Page ${n}, line ${line + 1}: the quick brown fox jumps over the lazy dog.`, {
        x: 50, y: 740 - line * 17, size: 11, font,
      });
    }
  }
  return doc.save();
}

// Resident memory of a process in MiB, read from /proc.
export const rssMiB = (pid) => Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

// Samples a process's resident memory every 10 ms until the returned function is called, which
// gives the peak in MiB (a process that ended meanwhile keeps the peak seen so far).
export function sampleMemory(pid) {
  let peak = rssMiB(pid);
  const sample = () => {
    try { peak = Math.max(peak, rssMiB(pid)); } catch { /* ended */ }
  };
  const timer = setInterval(sample, 10);
  return () => {
    clearInterval(timer);
    sample();
    return peak;
  };
}
