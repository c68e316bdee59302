// The document's life in the page: opening a PDF, drawing the shown page, paging and closing.
import { getDocument, PDFWorker } from 'pdfjs-dist';
import { state, byId, assetUrl, showStatus, runBusy, messageOf } from './state.js';
import { extractStampRecords, createFirstStampRecord, mentionsRecordKey } from './records.js';
import { previewViewport, sizePageCanvas, applyZoom } from './geometry.js';
import { readStampForm, renderStamps, refreshControls } from './editing.js';
import { removePlacedStamps } from './placed-stamps.js';
import { confirmDiscardChanges } from './confirm.js';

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

export async function openPdfFile(file) {
  if (!file || state.isBusy) return;
  if (!(await confirmDiscardChanges('Open another PDF?', 'Open PDF'))) {
    clearFileInputs();
    return;
  }
  if (state.isBusy) {
    clearFileInputs();
    return;
  }
  const openDialog = byId('openDialog');
  if (openDialog.open) openDialog.close();

  // The previous page stays on screen, controls disabled, until the new one is drawn.
  state.isBusy = true;
  refreshControls();
  showStatus(`Opening ${file.name}…`);
  setText('pages', 'Loading…');
  try {
    // Ends the previous document and its worker before the new file is read.
    if (state.documentLoadTask) await state.documentLoadTask.destroy();
    state.previewDocument = null;
    state.workingBytes = null;
    state.pageViewport = null;
    state.stampRecords = [];
    state.selectedStampIndex = -1;

    await state.workerUrlReady;
    const bytes = new Uint8Array(await file.arrayBuffer());
    // A file that names no record key holds no records: its preview starts on its bytes at
    // once. For a file that names it, the renderer's worker starts while the records are
    // read, and the preview starts before the re-save, on bytes that show the same pages.
    let preview = null;
    let worker = null;
    let previewShowsResult = false;
    if (mentionsRecordKey(bytes)) {
      worker = new PDFWorker();
      // Ended before it was up, it rejects this; the open reports its own failure instead.
      worker.promise.catch(() => {});
    } else {
      preview = startPreviewLoad(bytes);
    }
    let extracted;
    try {
      extracted = await extractStampRecords(bytes, {
        beforeResave: async (shown) => {
          preview = startPreviewLoad(shown, worker);
          previewShowsResult = true;
          await handedToWorker(worker);
        },
      });
    } catch (failure) {
      if (!preview) worker?.destroy();
      throw failure;
    }
    const foundRecords = extracted.records.length > 0;
    if (!preview || (extracted.data !== bytes && !previewShowsResult)) {
      if (preview) await preview.destroy();
      preview = startPreviewLoad(extracted.data, worker);
    }
    state.previewDocument = await state.documentLoadTask.promise;

    state.workingBytes = extracted.data;
    state.openFileName = file.name;
    state.stampRecords = extracted.records;
    if (state.stampRecords.length === 0) {
      state.stampRecords.push(createFirstStampRecord(readStampForm()));
    }
    state.selectedStampIndex = 0;
    state.shownPage = state.stampRecords[0].page;

    await state.stampTemplateReady;
    await renderCurrentPage();
    // Taken after the first placement, so clamping the first stamp counts as no change.
    state.savedSnapshot = JSON.stringify(state.stampRecords);
    showStatus(
      `Loaded ${file.name}. ${foundRecords ? 'Select a stamp to edit or add another.' : 'Drag stamp to position.'}`,
    );
  } catch (failure) {
    await failOpen(failure);
  } finally {
    state.isBusy = false;
    refreshControls();
    clearFileInputs();
  }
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

// The renderer takes over the buffer it is given; the page keeps its own bytes for saving.
// A worker started beforehand belongs to this document alone and ends with it.
function startPreviewLoad(data, worker = null) {
  const task = getDocument({
    data: data.slice(),
    cMapUrl: assetUrl('cmaps/'),
    cMapPacked: true,
    standardFontDataUrl: assetUrl('standard_fonts/'),
    wasmUrl: assetUrl('wasm/'),
    isEvalSupported: false,
    ...(worker ? { worker } : {}),
  });
  // Awaited by the open; a load that the open gives up before awaiting it reports nothing.
  task.promise.catch(() => {});
  state.documentLoadTask = worker
    ? {
        promise: task.promise,
        async destroy() {
          try {
            await task.destroy();
          } finally {
            worker.destroy();
          }
        },
      }
    : task;
  return state.documentLoadTask;
}

async function failOpen(failure) {
  if (state.documentLoadTask) {
    try {
      await state.documentLoadTask.destroy();
    } catch {
      // The open has failed already; a destroy that fails as well changes nothing for the user.
    }
  }
  state.previewDocument = null;
  state.workingBytes = null;
  state.stampRecords = [];
  state.selectedStampIndex = -1;
  releaseCanvas(state.pageCanvas);
  removePlacedStamps();
  setText('pages', 'Load failed');
  setText('pageInfo', '');
  showStatus(`Could not open PDF: ${messageOf(failure)}`);
}

// Draws the shown page only; callers own the busy state and the status line.
export async function renderCurrentPage() {
  const page = await state.previewDocument.getPage(state.shownPage);
  const viewport = previewViewport(page);
  state.pageViewport = viewport;
  sizePageCanvas(state.pageCanvas, viewport);
  await page.render({ canvasContext: state.pageCanvas.getContext('2d'), viewport }).promise;
  applyZoom();
  setText('pages', `${state.shownPage} / ${state.previewDocument.numPages}`);
  setText('pageInfo', `Page ${state.shownPage}`);
  renderStamps();
}

export async function changePage(delta) {
  const pdf = state.previewDocument;
  if (state.isBusy || !pdf) return;
  const target = state.shownPage + delta;
  if (target < 1 || target > pdf.numPages) return;
  await runBusy(refreshControls, async () => {
    const shown = { page: state.shownPage, selected: state.selectedStampIndex };
    state.shownPage = target;
    state.selectedStampIndex = state.stampRecords.findIndex((record) => record.page === target);
    try {
      await renderCurrentPage();
    } catch (failure) {
      // Back to the page that was shown, so that what the screen shows (counter, canvas,
      // stamps) is what a new stamp or a save would act on.
      state.shownPage = shown.page;
      state.selectedStampIndex = shown.selected;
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
  if (!state.previewDocument || state.isBusy) return;
  if (!(await confirmDiscardChanges('Close document?', 'Close document'))) return;
  await runBusy(refreshControls, async () => {
    try {
      if (state.documentLoadTask) await state.documentLoadTask.destroy();
      state.documentLoadTask = null;
      state.previewDocument = null;
      state.workingBytes = null;
      state.pageViewport = null;
      state.stampRecords = [];
      state.selectedStampIndex = -1;
      state.shownPage = 1;
      state.openFileName = '';
      state.savedSnapshot = '';
      state.dragState = null;
      releaseCanvas(state.pageCanvas);
      releaseCanvas(state.stampCanvas);
      removePlacedStamps();
      const empty = document.createElement('option');
      empty.textContent = 'No stamp selected';
      byId('selection').replaceChildren(empty);
      setText('pages', 'No PDF');
      setText('pageInfo', '');
      clearFileInputs();
      byId('until').value = '';
      byId('approver').value = '';
      byId('authorized').value = dateInputValue(state.startDate);
      showStatus('Document closed. Open a PDF to begin.');
    } catch (failure) {
      showStatus(`Could not close PDF: ${messageOf(failure)}`);
    }
  });
  const openDialog = byId('openDialog');
  if (!state.previewDocument && !openDialog.open) openDialog.showModal();
}
