// Real PDFs made with pdf-lib in node, small enough to build inside each test.
//
//   await makePdf()                                  one blank Letter page
//   await makePdf({ pages: 3 })                      three blank Letter pages
//   await makePdf({ pages: [{ rotate: 90 }, { userUnit: 2 }, { mediaBox: [0, 0, 300, 200], cropBox: [10, 20, 200, 150] }] })
//
// Each page takes `size` ([width, height] in points, Letter by default), `rotate` (written
// as given, so odd values such as -90 or 450 can be tried), `userUnit`, `mediaBox` and
// `cropBox` ([x, y, width, height]) and `text` (drawn at the top left, to tell pages apart).
// Options besides `pages` apply to every page; `save` is passed to pdf-lib's save.
import { PDFDocument, PDFName, PDFNumber, StandardFonts } from 'pdf-lib';

export const LETTER = [612, 792];

export async function makePdfDocument({ pages = 1, save, ...common } = {}) {
  const perPage = typeof pages === 'number' ? Array.from({ length: pages }, () => ({})) : pages;
  const doc = await PDFDocument.create();
  const needsFont = perPage.some((own) => (own.text ?? common.text) !== undefined);
  const font = needsFont ? await doc.embedFont(StandardFonts.Helvetica) : null;
  for (const own of perPage) {
    const options = { ...common, ...own };
    const page = doc.addPage(options.size ?? LETTER);
    if (options.mediaBox) page.setMediaBox(...options.mediaBox);
    if (options.cropBox) page.setCropBox(...options.cropBox);
    if (options.rotate !== undefined) page.node.set(PDFName.of('Rotate'), PDFNumber.of(options.rotate));
    if (options.userUnit !== undefined) page.node.set(PDFName.of('UserUnit'), PDFNumber.of(options.userUnit));
    if (options.text !== undefined) {
      const { x, y, height } = page.getMediaBox();
      page.drawText(String(options.text), { x: x + 36, y: y + height - 48, size: 24, font });
    }
  }
  return doc;
}

// The saved bytes of makePdfDocument's document.
export async function makePdf(options = {}) {
  const doc = await makePdfDocument(options);
  return doc.save(options.save);
}

// A file for a page's file input (Playwright's setInputFiles).
export function pdfFile(name, bytes) {
  return { name, mimeType: 'application/pdf', buffer: Buffer.from(bytes) };
}
