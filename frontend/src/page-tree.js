// Walking a document's page tree in the editor's own code: without recursion, and refusing a
// tree that names one of its nodes twice (a loop, or a walk that would grow beyond any bound)
// or nests deeper than any document needs. pdf-lib walks the tree by recursion, so such a tree
// would end in a stack overflow anywhere pdf-lib lists the pages.
import { PDFArray, PDFDict, PDFName, PDFRef } from 'pdf-lib';

const PAGES = PDFName.of('Pages');
const PAGE = PDFName.of('Page');
const KIDS = PDFName.of('Kids');
const TYPE = PDFName.of('Type');
/** Deeper than any real document's tree, far below where a recursive walk runs out of stack. */
export const MOST_PAGE_TREE_LEVELS = 256;

/** A page tree the editor cannot walk; its message names the loop or the depth. */
export class PageTreeError extends Error {
  constructor(message) {
    super(message);
    this.name = 'PageTreeError';
  }
}

const named = (ref) => (ref instanceof PDFRef ? `object ${ref.objectNumber}` : 'a node');

/**
 * Walks the tree below the catalog's /Pages as pdf-lib does (into every node typed /Pages)
 * and gives its other nodes, the pages, in order, as references (or the nodes where they are
 * direct). Throws a PageTreeError when a node comes twice or the tree is nested too deep.
 * `lookup` resolves a reference to its object, or undefined where it cannot say; the walk
 * passes over what it cannot read, since whoever reads the file next decides about it.
 */
export function walkPageTree(lookup, rootRef) {
  const leaves = [];
  const catalog = lookup(rootRef);
  if (!(catalog instanceof PDFDict)) return leaves;
  const top = catalog.get(PAGES);
  const seen = new Set();
  // Each entry: a node's reference (or the node itself when it is direct) and its level.
  const pending = [[top, 1]];
  while (pending.length > 0) {
    const [entry, level] = pending.pop();
    const node = entry instanceof PDFRef ? lookup(entry) : entry;
    if (!(node instanceof PDFDict)) continue;
    if (node.get(TYPE) !== PAGES) {
      if (node.get(TYPE) === PAGE) leaves.push(entry);
      continue;
    }
    const key = entry instanceof PDFRef ? `${entry.objectNumber} ${entry.generationNumber}` : node;
    if (seen.has(key)) {
      throw new PageTreeError(`The page tree loops: ${named(entry)} appears in it more than once.`);
    }
    seen.add(key);
    if (level > MOST_PAGE_TREE_LEVELS) {
      throw new PageTreeError(`The page tree is nested more than ${MOST_PAGE_TREE_LEVELS} levels deep.`);
    }
    const kids = node.get(KIDS) instanceof PDFRef ? lookup(node.get(KIDS)) : node.get(KIDS);
    if (!(kids instanceof PDFArray)) continue;
    for (let i = kids.size() - 1; i >= 0; i -= 1) pending.push([kids.get(i), level + 1]);
  }
  return leaves;
}
