// What a stamp taken out of its page leaves behind: its stream, the image it painted with that
// image's soft mask, and the image's entry in the page's resources. Nothing paints them any
// more, yet a save would write them again: the old record and stamp image would stay readable
// in every later file, and each reopen-and-save cycle would add every stamp's image once more.
// They go only where no remaining content of the document refers to them.
import { PDFArray, PDFDict, PDFName, PDFRef, PDFStream } from 'pdf-lib';
import { paintedNames } from './page-content.js';
import { streamBytesAtMost } from './stream-bytes.js';

const CONTENTS = PDFName.of('Contents');
const RESOURCES = PDFName.of('Resources');
const XOBJECT = PDFName.of('XObject');
const SMASK = PDFName.of('SMask');
const SUBTYPE = PDFName.of('Subtype');
const FORM = PDFName.of('Form');
// Content larger than this is not searched for the names it paints: its names are all kept.
const MOST_CONTENT_BYTES = 64 * 1024 * 1024;

function xObjectsOf(context, node) {
  const resources = context.lookup(node.getInheritableAttribute(RESOURCES));
  return resources instanceof PDFDict ? resources.lookupMaybe(XOBJECT, PDFDict) : undefined;
}

// The names a page's remaining content paints, or null when some of it cannot be read.
function namesPaintedByPage(context, node) {
  const contents = context.lookup(node.get(CONTENTS));
  const elements = contents instanceof PDFArray ? contents.asArray() : contents ? [node.get(CONTENTS)] : [];
  const names = new Set();
  for (const element of elements) {
    const stream = context.lookup(element);
    if (!(stream instanceof PDFStream)) continue;
    let bytes;
    try {
      bytes = streamBytesAtMost(stream, MOST_CONTENT_BYTES);
    } catch {
      return null;
    }
    if (bytes === null) return null;
    for (const name of paintedNames(bytes)) names.add(name);
  }
  return names;
}

// A form without resources of its own may paint with its page's: then every name may be in use.
function holdsFormWithoutResources(context, xObjects) {
  return xObjects.values().some((value) => {
    const object = context.lookup(value);
    return object instanceof PDFStream && object.dict.get(SUBTYPE) === FORM && !object.dict.has(RESOURCES);
  });
}

// Calls `visit` with every reference inside `root`, without recursion.
function forEachReference(root, visit) {
  const pending = [root];
  while (pending.length > 0) {
    const object = pending.pop();
    if (object instanceof PDFRef) visit(object);
    else if (object instanceof PDFDict) pending.push(...object.values());
    else if (object instanceof PDFArray) pending.push(...object.asArray());
    else if (object instanceof PDFStream) pending.push(object.dict);
  }
}

/**
 * Removes what the stamps taken out of their pages leave unused. `removed` lists each one as
 * { node, element, image }: the page's node, the content-array element taken out and the name
 * of the image it painted.
 */
export function removeStampLeftovers(document, removed) {
  const { context } = document;
  const candidates = new Set();
  for (const { element } of removed) if (element instanceof PDFRef) candidates.add(element);

  // Which pages paint from each /XObject dictionary, and the names their remaining content
  // paints: an entry may go only where none of them paints its name. Null where that cannot
  // be known (content that cannot be read, a form that paints with its page's resources).
  const users = new Map();
  for (const page of document.getPages()) {
    const xObjects = xObjectsOf(context, page.node);
    if (!xObjects) continue;
    if (!users.has(xObjects)) users.set(xObjects, []);
    users.get(xObjects).push(page.node);
  }
  const paintedFrom = new Map();
  const painted = (xObjects) => {
    if (!paintedFrom.has(xObjects)) {
      let names = holdsFormWithoutResources(context, xObjects) ? null : new Set();
      for (const node of users.get(xObjects) ?? []) {
        const own = names && namesPaintedByPage(context, node);
        if (own === null) names = null;
        else for (const name of own) names.add(PDFName.of(name));
      }
      paintedFrom.set(xObjects, names);
    }
    return paintedFrom.get(xObjects);
  };
  const unpainted = (xObjects, key) => {
    const names = painted(xObjects);
    return names !== null && !names.has(key);
  };

  // The entries the stamps painted, then every other entry that names one of their images:
  // a save enters a stamp's image in resources that other pages share as well.
  const images = new Set();
  for (const { node, image } of removed) {
    const xObjects = xObjectsOf(context, node);
    const key = PDFName.of(image);
    if (!xObjects || !unpainted(xObjects, key)) continue;
    const value = xObjects.get(key);
    if (value instanceof PDFRef) images.add(value);
    xObjects.delete(key);
  }
  if (images.size > 0) {
    for (const xObjects of users.keys()) {
      for (const [key, value] of xObjects.entries()) {
        if (images.has(value) && unpainted(xObjects, key)) xObjects.delete(key);
      }
    }
  }
  for (const ref of images) candidates.add(ref);
  for (const ref of [...candidates]) {
    const object = context.lookup(ref);
    const mask = object instanceof PDFStream ? object.dict.get(SMASK) : undefined;
    if (mask instanceof PDFRef) candidates.add(mask);
  }
  if (candidates.size === 0) return;

  // A candidate stays when anything else refers to it, and so does what it refers to.
  const kept = new Set();
  const keep = (ref) => {
    if (candidates.has(ref) && !kept.has(ref)) {
      kept.add(ref);
      forEachReference(context.lookup(ref), keep);
    }
  };
  forEachReference(context.trailerInfo.Root, keep);
  forEachReference(context.trailerInfo.Info, keep);
  forEachReference(context.trailerInfo.Encrypt, keep);
  for (const [ref, object] of context.enumerateIndirectObjects()) {
    if (!candidates.has(ref)) forEachReference(object, keep);
  }
  for (const ref of candidates) if (!kept.has(ref)) context.delete(ref);
}
