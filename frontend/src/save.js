// The save: builds the stamped PDF from a fresh copy of the working copy, every record drawn
// and stored in its page, and has the host write it where the user chooses. The working copy
// itself never receives a stamp, so the stamps stay editable after any number of saves.
import { session, run, elements, showStatus, runBusy, messageOf } from './state.js';
import { prepareSave, saveStampedPdf } from './desktop.js';
import { drawStampArtwork } from './artwork.js';
import { createStampCanvas, embedStampArtwork } from './stamp-image.js';
import { previewViewport } from './geometry.js';
import { isStampComplete, refreshControls } from './editing.js';
import { loadPdfDocument } from './pdf-loading.js';
import { stampRecordProblem, stampRecordText, writeStampToPage } from './records.js';

const INCOMPLETE = 'Complete both dates and the authorized staff name for every stamp.';
const CREATING = 'Creating stamped PDF…';
const SAVED = 'Save requested. Reopen this PDF here to edit its stamps later.';
const CANCELED = 'Save canceled. You can adjust the stamp and try again.';

// The largest stamped file a save builds: the page holds it and the images it is made of while
// it builds, and the bridge copies it once more on its way to the host.
const MOST_SAVED_BYTES = 512 * 1024 * 1024;
// What one stamp adds to the file at most: its own image and soft mask (a stamp's pair takes
// about 300 KB deflated, whatever its entries) and its stream.
const STAMP_BYTES = 384 * 1024;

/** How many stamps a document of `workingSize` bytes can be saved with at once. */
export function mostStampsAtOnce(workingSize) {
  return Math.max(0, Math.floor((MOST_SAVED_BYTES - workingSize) / STAMP_BYTES));
}

// The refusal of a save whose file would pass what the page can hold; null for any other.
function tooManyStampsText(records, workingSize) {
  const most = mostStampsAtOnce(workingSize);
  if (records.length <= most) return null;
  const count = (n) => n.toLocaleString('en-US');
  return `Too many stamps to save at once: this document can be saved with at most ${count(most)} stamps, and it has ${count(records.length)}. Remove some and save again.`;
}

// What to correct when the reader would refuse a record, by the member it refuses.
const CORRECTIONS = {
  until: '“Extended until” needs a year of four digits.',
  authorized: '“Authorization date” needs a year of four digits.',
  approver: '“Approved by” can hold at most 70 characters.',
  geometry: 'move or resize it on its page.',
};

// The first record that a reopened file would not give back as a record, as a status text;
// null when every record would come back. Without this check such a stamp would be saved as
// plain page content that can never be edited again.
function unreadableRecordText(records) {
  for (const [index, record] of records.entries()) {
    const problem = stampRecordProblem(JSON.parse(stampRecordText(record)), record.page);
    if (problem === null) continue;
    const correction = CORRECTIONS[problem] ?? 'remove it and place it again.';
    return `Stamp ${index + 1} on page ${record.page} cannot be saved: ${correction}`;
  }
  return null;
}

// Only a real cancellation reads as one: a text that merely mentions "cancel" (a folder in a
// quoted path, say) is a failure like any other, or the user would think the file was written.
function isAbort(failure) {
  return typeof failure === 'object' && failure !== null && failure.name === 'AbortError';
}

export function saveFailureText(failure) {
  return isAbort(failure) ? CANCELED : `Stamping failed: ${messageOf(failure)}`;
}

// The stamped bytes, the references of their pages and of the stamps' images, each record drawn
// where `viewports` (its page's preview viewport, in list order) place it. One off-screen canvas serves every record;
// each record is drawn and embedded anew, so every stamp in the file has its own image.
async function buildStampedPdf(viewports) {
  const document = await loadPdfDocument(session.workingBytes, { updateMetadata: false });
  const canvas = createStampCanvas();
  const imageRefs = [];
  try {
    for (const [index, record] of session.stampRecords.entries()) {
      drawStampArtwork(canvas, record.values);
      const image = await embedStampArtwork(document, canvas);
      writeStampToPage(document, record, viewports[index], image);
      imageRefs.push(image.ref);
    }
  } finally {
    // Frees the bitmap now rather than when the canvas is collected.
    canvas.width = 0;
    canvas.height = 0;
  }
  const pageRefs = document.getPages().map((page) => page.ref);
  return { bytes: await document.save({ updateFieldAppearances: false }), pageRefs, imageRefs };
}

// The stamped bytes, read back as the editor and the renderer will read them once written: a
// file that would not give back the working copy's pages with exactly the placed stamps is not
// written. The renderer's side of the working copy is drawn while the file is built.
async function checkedStampedPdf() {
  // Asked for before the check gives the renderer's worker its drawings.
  const viewports = [];
  for (const record of session.stampRecords) {
    viewports.push(previewViewport(await session.previewDocument.getPage(record.page)));
  }
  // Loaded when first needed: both reach the renderer, which node, where the save's texts are
  // tested, cannot load.
  const [{ StampedPdfMismatch, startStampedPdfCheck }, { openForCheck }] = await Promise.all([
    import('./save-check.js'),
    import('./workspace.js'),
  ]);
  const check = startStampedPdfCheck({
    records: session.stampRecords,
    workingBytes: session.workingBytes,
    openPdf: (data, imageRefs) => openForCheck(data, session.documentLoadTask?.worker, imageRefs),
  });
  try {
    // The document the file was written from is let go before the check, which holds the file.
    const { bytes, pageRefs, imageRefs } = await buildStampedPdf(viewports);
    const difference = await check.difference(bytes, pageRefs, imageRefs);
    if (difference !== null) throw new StampedPdfMismatch(difference);
    return bytes;
  } finally {
    await check.close();
  }
}

// The busy state hides the selected stamp, and WebKitGTK does not repaint a canvas whose
// element was hidden and shown again (seen with 2.50.6): drawing it anew brings it back on screen.
function redrawSelectedStamp() {
  const selected = session.stampRecords[session.selectedStampIndex];
  if (selected && !elements.stampElement.hidden) drawStampArtwork(elements.stampCanvas, selected.values);
}

export async function saveStampedDocument() {
  if (!session.workingBytes || run.isBusy) return;
  if (!session.stampRecords.every((record) => isStampComplete(record.values))) {
    showStatus(INCOMPLETE);
    return;
  }
  const unreadable = unreadableRecordText(session.stampRecords);
  if (unreadable) {
    showStatus(unreadable);
    return;
  }
  const tooMany = tooManyStampsText(session.stampRecords, session.workingBytes.length);
  if (tooMany) {
    showStatus(tooMany);
    return;
  }
  await runBusy(refreshControls, async () => {
    try {
      const prepared = await prepareSave(session.openFileName);
      if (prepared === false) {
        showStatus(CANCELED);
        return;
      }
      showStatus(CREATING);
      const bytes = await checkedStampedPdf();
      const written = await saveStampedPdf(bytes, session.openFileName, prepared);
      if (!written) {
        showStatus(CANCELED);
        return;
      }
      session.savedSnapshot = JSON.stringify(session.stampRecords);
      showStatus(SAVED);
    } catch (failure) {
      showStatus(saveFailureText(failure));
    }
  });
  redrawSelectedStamp();
}
