// Helpers the node benchmarks share.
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
