// What the renderer is given to draw: a page's content is read whole by PDF.js, so a few
// kilobytes that inflate to gigabytes would take the page's memory with them. The editor reads
// the shown page's content streams first, counting what they decode to without keeping it.
import { PDFArray, PDFDict, PDFName, PDFRef, PDFStream } from 'pdf-lib';
import { objectReader, readCrossReference } from './cross-reference.js';
import { walkPageTree } from './page-tree.js';
import { streamLengthAtMost } from './stream-bytes.js';

const CONTENTS = PDFName.of('Contents');
/** More content than any real page holds, and little enough for the renderer to hold twice. */
export const MOST_PAGE_CONTENT_MIB = 128;

/**
 * A check of the pages of `bytes`: called with a page number, it throws when that page's
 * content decodes to more than MOST_PAGE_CONTENT_MIB. Pages it cannot find or read pass, for
 * the renderer to decide about.
 */
export function pageContentCheck(bytes) {
  let reader = null;
  let pages = null;
  const resolve = (value) => (value instanceof PDFRef ? reader(value) : value);
  return (pageNumber) => {
    if (pages === null) {
      const xref = readCrossReference(bytes);
      reader = xref ? objectReader(bytes, xref) : () => undefined;
      try {
        pages = xref ? walkPageTree(reader, xref.root) : [];
      } catch {
        pages = [];
      }
    }
    const node = resolve(pages[pageNumber - 1]);
    if (!(node instanceof PDFDict)) return;
    const contents = resolve(node.get(CONTENTS));
    const elements = contents instanceof PDFArray ? contents.asArray() : [contents];
    let left = MOST_PAGE_CONTENT_MIB * 1024 * 1024;
    for (const element of elements) {
      const stream = resolve(element);
      if (!(stream instanceof PDFStream)) continue;
      let length;
      try {
        length = streamLengthAtMost(stream, left);
      } catch {
        continue;
      }
      if (length === null) {
        throw new Error(`The content of page ${pageNumber} inflates to more than ${MOST_PAGE_CONTENT_MIB} MiB, more than this editor draws.`);
      }
      left -= length;
    }
  };
}
