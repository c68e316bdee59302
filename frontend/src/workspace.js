// The document's life in the page: opening a PDF, drawing the shown page, paging and closing.
import { getDocument, PDFDataRangeTransport, PDFWorker } from 'pdfjs-dist';
import { session, run, elements, byId, assetUrl, showStatus, runBusy, messageOf } from './state.js';
import { extractStampRecords, createFirstStampRecord, mentionsRecordKey } from './records.js';
import { previewViewport, sizePageCanvas, applyZoom, keepStampInView } from './geometry.js';
import { readStampForm, renderStamps, refreshControls, releaseStampCanvas } from './editing.js';
import { removePlacedStamps } from './placed-stamps.js';
import { confirmDiscardChanges } from './confirm.js';
import { pageContentCheck } from './page-content-size.js';
import { imagePlaceholders, rendererView } from './renderer-view.js';
import { focusUnlessInDialog } from './focus.js';

export { messageOf };

// yyyy-mm-dd of the local calendar day, the value form of a date input.
export function dateInputValue(date) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

function setText(id, text) {
  byId(id).textContent = text;
}

// Cleared after every attempt so that picking the same file again fires a new change.
function clearFileInputs() {
  byId('pdf').value = '';
  byId('startupPdf').value = '';
}

function releaseCanvas(canvas) {
  canvas.width = 0;
  canvas.height = 0;
}

// A page just shown is shown from its top-left corner, not at the place the last one was
// scrolled to.
function showPageTop() {
  byId('viewport').scrollTo(0, 0);
}

export async function openPdfFile(file) {
  if (!file || run.isBusy) return;
  if (!(await confirmDiscardChanges('Open another PDF?', 'Open PDF'))) {
    clearFileInputs();
    return;
  }
  if (run.isBusy) {
    clearFileInputs();
    return;
  }
  const openDialog = byId('openDialog');
  if (openDialog.open) openDialog.close();

  // The previous page stays on screen, controls disabled, until the new one is drawn.
  run.isBusy = true;
  refreshControls();
  showStatus(`Opening ${file.name}…`);
  setText('pages', 'Loading…');
  let opened = false;
  try {
    // Ends the previous document and its worker before the new file is read.
    await session.close();

    await run.workerUrlReady;
    // The document's worker starts before the file is read: WebKitGTK starts a worker only
    // while this thread is free, which it is during the read and no longer once the records
    // are read. The worker belongs to this document alone and ends with it.
    const worker = new PDFWorker();
    // Ended before it was up, it rejects this; the open reports its own failure instead.
    worker.promise.catch(() => {});
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (failure) {
      worker.destroy();
      throw failure;
    }
    // A file that names no record key holds no records: its preview starts on its bytes at
    // once. For a file that names it, the preview starts once the records are read, before
    // the re-save, on bytes that show the same pages; its first page is drawn while the
    // re-save runs, and the open ends when both are done.
    let preview = mentionsRecordKey(bytes) ? null : startPreviewLoad(bytes, worker);
    // The first page's drawing, when it runs alongside the re-save.
    let shownDocument = null;
    let extracted;
    try {
      extracted = await extractStampRecords(bytes, {
        beforeResave: async (shown, records) => {
          preview = startPreviewLoad(shown, worker);
          await handedToWorker(worker);
          shownDocument = showOpenedDocument(file.name, records);
          // Awaited below; a failed re-save waits for it to settle instead.
          shownDocument.catch(() => {});
        },
      });
    } catch (failure) {
      if (!preview) worker.destroy();
      // Settled first, so that nothing it draws lands after the failure is shown.
      await shownDocument?.catch(() => {});
      throw failure;
    }
    const foundRecords = extracted.records.length > 0;
    // Still none when the file holds no records after all, or when only the re-saved bytes
    // can show its pages without them.
    preview ??= startPreviewLoad(extracted.data, worker);
    await (shownDocument ?? showOpenedDocument(file.name, extracted.records));

    // Set last: a save needs the re-saved bytes, which exist only now.
    session.workingBytes = extracted.data;
    // Taken after the first placement, so clamping the first stamp counts as no change.
    session.savedSnapshot = JSON.stringify(session.stampRecords);
    showStatus(
      `Loaded ${file.name}. ${foundRecords ? 'Select a stamp to edit or add another.' : 'Drag stamp to position.'}`,
    );
    showPageTop();
    opened = true;
  } catch (failure) {
    await failOpen(failure);
  } finally {
    run.isBusy = false;
    refreshControls();
    clearFileInputs();
  }
  // The stamp the open selected, hidden while the page was busy, is what the user works on
  // next: the arrow keys act on it at once, as after selecting one.
  if (opened) {
    focusUnlessInDialog(elements.stampElement);
    keepStampInView();
  }
}

// The loaded preview shown on the page of the first record, or with one default stamp on
// page 1 when there are none (added to `records`).
async function showOpenedDocument(fileName, records) {
  session.previewDocument = await session.documentLoadTask.promise;
  session.openFileName = fileName;
  session.stampRecords = records;
  if (records.length === 0) records.push(createFirstStampRecord(readStampForm()));
  session.selectedStampIndex = 0;
  session.shownPage = records[0].page;

  await run.stampTemplateReady;
  await renderCurrentPage();
}

// Once the worker is up and the document's request has gone to it, so that the worker reads
// the document while this thread does other work. A worker that fails to start fails the load.
async function handedToWorker(worker) {
  try {
    await worker.promise;
  } catch {
    return;
  }
  await new Promise((resolve) => setTimeout(resolve, 0));
}

// The renderer's limits for what it decodes: an image of more pixels than a 600 dpi scan of a
// large page is left out of the drawing, and images are scaled down to canvases of at most this
// many bytes (given, so that the renderer does not probe for its own limit).
const MOST_IMAGE_PIXELS = 40 * 1000 * 1000;
const MOST_CANVAS_BYTES = 256 * 1024 * 1024;

// Where the renderer finds its character maps, fonts and decoders, and what it may not do.
function rendererOptions() {
  return {
    cMapUrl: assetUrl('cmaps/'),
    cMapPacked: true,
    standardFontDataUrl: assetUrl('standard_fonts/'),
    wasmUrl: assetUrl('wasm/'),
    isEvalSupported: false,
    maxImageSize: MOST_IMAGE_PIXELS,
    canvasMaxAreaInBytes: MOST_CANVAS_BYTES,
  };
}

// The renderer takes over the buffer it is given; the page keeps its own bytes for saving.
// The worker ends with the document.
function startPreviewLoad(data, worker) {
  const view = rendererView(data);
  const task = getDocument({ ...rendererOptions(), data: view === data ? data.slice() : view, worker });
  // Awaited by the open; a load that the open gives up before awaiting it reports nothing.
  task.promise.catch(() => {});
  session.documentLoadTask = {
    promise: task.promise,
    // Throws for a page whose content is more than the renderer may be given to draw.
    // On the bytes themselves: the renderer takes over the view's buffer.
    checkPage: pageContentCheck(data),
    // The save reads its stamped file back on this worker too.
    worker,
    async destroy() {
      try {
        await task.destroy();
      } finally {
        worker.destroy();
      }
    },
  };
  return session.documentLoadTask;
}

// Files up to this size go to the renderer's worker as one copy; larger ones in small pieces as
// it asks for them, so that a large stamped file is not held twice: the check reads its pages'
// content and each stamp's stream, which lie between the images it never reads.
const WHOLE_COPY_BYTES = 64 * 1024 * 1024;
const PIECE_BYTES = 32 * 1024;

// The bytes from `begin` to `end` of the file that `parts` make one after the other, as a copy.
function pieceOf(parts, begin, end) {
  const out = new Uint8Array(end - begin);
  let start = 0;
  for (const part of parts) {
    const from = Math.max(begin, start);
    const to = Math.min(end, start + part.length);
    if (from < to) out.set(part.subarray(from - start, to - start), from - begin);
    start += part.length;
  }
  return out;
}

// Opens bytes with the renderer for the check on `worker`. It skips every image instead of
// decoding it: the check compares what pages draw, not their pictures; the images of
// `imageRefs`, the stamps the save drew, are given to it as placeholders, which it need not load.
export function openForCheck(file, worker, imageRefs = []) {
  const options = { ...rendererOptions(), maxImageSize: 1, worker };
  const view = rendererView(file);
  const placeholders = imageRefs.length > 0 ? imagePlaceholders(view, imageRefs) : null;
  const parts = placeholders ? [view, placeholders] : [view];
  const length = parts.reduce((sum, part) => sum + part.length, 0);
  if (length <= WHOLE_COPY_BYTES) {
    // The renderer takes over the buffer it is given; a view of its own is given as it is.
    options.data = parts.length === 1 && view !== file ? view : pieceOf(parts, 0, length);
  } else {
    const source = new PDFDataRangeTransport(length, null);
    // A piece of its own: a view would carry the whole buffer to the worker.
    source.requestDataRange = (begin, end) => queueMicrotask(() => source.onDataRange(begin, pieceOf(parts, begin, end)));
    Object.assign(options, { range: source, rangeChunkSize: PIECE_BYTES, disableAutoFetch: true, disableStream: true });
  }
  const task = getDocument(options);
  return task.promise.catch(async (failure) => {
    await task.destroy();
    throw failure;
  });
}

// Where the document was shown: the page canvas released, no placed stamps, no page read-out;
// `pagesText` says why the counter shows no page.
function clearPreview(pagesText) {
  releaseCanvas(elements.pageCanvas);
  removePlacedStamps();
  setText('pages', pagesText);
  setText('pageInfo', '');
}

async function failOpen(failure) {
  try {
    await session.close();
  } catch {
    // The open has failed already; a destroy that fails as well changes nothing for the user.
    session.reset();
  }
  clearPreview('Load failed');
  showStatus(`Could not open PDF: ${messageOf(failure)}`);
}

// Draws the shown page only; callers own the busy state and the status line.
export async function renderCurrentPage() {
  const page = await session.previewDocument.getPage(session.shownPage);
  session.documentLoadTask?.checkPage?.(session.shownPage);
  const viewport = previewViewport(page);
  session.pageViewport = viewport;
  sizePageCanvas(elements.pageCanvas, viewport);
  await page.render({ canvasContext: elements.pageCanvas.getContext('2d'), viewport }).promise;
  applyZoom();
  setText('pages', `${session.shownPage} / ${session.previewDocument.numPages}`);
  setText('pageInfo', `Page ${session.shownPage}`);
  renderStamps();
}

export async function changePage(delta) {
  const pdf = session.previewDocument;
  if (run.isBusy || !pdf) return;
  const target = session.shownPage + delta;
  if (target < 1 || target > pdf.numPages) return;
  await runBusy(refreshControls, async () => {
    const shown = { page: session.shownPage, selected: session.selectedStampIndex };
    session.shownPage = target;
    session.selectedStampIndex = session.stampRecords.findIndex((record) => record.page === target);
    try {
      await renderCurrentPage();
      showPageTop();
    } catch (failure) {
      // Back to the page that was shown, so that what the screen shows (counter, canvas,
      // stamps) is what a new stamp or a save would act on.
      session.shownPage = shown.page;
      session.selectedStampIndex = shown.selected;
      try {
        await renderCurrentPage();
      } catch {
        // That page drew a moment ago; the first failure is the one to report.
      }
      showStatus(`Preview failed: ${messageOf(failure)}`);
    }
  });
}

export async function closeCurrentDocument() {
  if (!session.previewDocument || run.isBusy) return;
  if (!(await confirmDiscardChanges('Close document?', 'Close document'))) return;
  await runBusy(refreshControls, async () => {
    try {
      await session.close();
      clearPreview('No PDF');
      releaseStampCanvas();
      const empty = document.createElement('option');
      empty.textContent = 'No stamp selected';
      byId('selection').replaceChildren(empty);
      clearFileInputs();
      byId('until').value = '';
      byId('approver').value = '';
      byId('authorized').value = dateInputValue(run.startDate);
      showStatus('Document closed. Open a PDF to begin.');
    } catch (failure) {
      showStatus(`Could not close PDF: ${messageOf(failure)}`);
    }
  });
  const openDialog = byId('openDialog');
  if (!session.previewDocument && !openDialog.open) openDialog.showModal();
}
