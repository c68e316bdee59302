// Loading a PDF into pdf-lib as the working document. pdf-lib reads the body from start to end
// and keeps every object it meets, while a reader takes the objects the cross-reference
// sections name. The two differ where an incremental update reuses an object number at a new
// generation: pdf-lib then holds both objects under one number, and a file written from that
// has a cross-reference that no longer matches its objects. pdf-lib also lists pages by a
// recursive walk of the page tree, which a tree that loops or nests deep turns into a stack
// overflow; the tree is walked here first.
import { PDFDocument } from 'pdf-lib';
import { objectReader, readCrossReference } from './cross-reference.js';
import { walkPageTree } from './page-tree.js';
import './pdf-lib-strings.js';

/**
 * For every object number the newest cross-reference section names, the generation it holds
 * in use, or null when that section marks it free; null for the whole when the file's
 * sections cannot be read from its `startxref` on.
 */
export function currentGenerations(bytes) {
  const xref = readCrossReference(bytes);
  if (!xref) return null;
  return new Map([...xref.entries].map(([number, entry]) => [number, entry === null ? null : entry.generation]));
}

// Keeps one object for every number that pdf-lib holds at several generations: the one the
// newest cross-reference section names, or else the highest generation, which only a later
// update can have given it. Files without such numbers are left exactly as loaded.
function keepCurrentGenerations(context, bytes) {
  const byNumber = new Map();
  for (const [ref] of context.enumerateIndirectObjects()) {
    const refs = byNumber.get(ref.objectNumber);
    if (refs) refs.push(ref);
    else byNumber.set(ref.objectNumber, [ref]);
  }
  let current;
  for (const refs of byNumber.values()) {
    if (refs.length < 2) continue;
    current ??= currentGenerations(bytes) ?? new Map();
    const named = current.get(refs[0].objectNumber);
    const highest = refs.reduce((best, ref) => (ref.generationNumber > best.generationNumber ? ref : best));
    const kept = refs.find((ref) => ref.generationNumber === named) ?? highest;
    for (const ref of refs) if (ref !== kept) context.delete(ref);
  }
}

/**
 * pdf-lib's load, with every object number held once, as the file's cross-reference has it.
 * Fails with a PageTreeError when the page tree loops or nests too deep to be listed.
 */
export async function loadPdfDocument(bytes, options) {
  const document = await PDFDocument.load(bytes, options);
  const { context } = document;
  keepCurrentGenerations(context, bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
  walkPageTree((ref) => context.lookup(ref), context.trailerInfo.Root);
  return document;
}

/**
 * Walks the page tree of a file where its cross-reference places the tree's objects, without
 * loading the whole file; fails with a PageTreeError as loadPdfDocument would. A file whose
 * cross-reference cannot be read passes: the renderer and the library repair such files.
 */
export function checkPageTreeOfFile(bytes) {
  const xref = readCrossReference(bytes);
  if (xref) walkPageTree(objectReader(bytes, xref), xref.root);
}
