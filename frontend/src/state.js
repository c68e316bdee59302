// The page's module state and the few helpers every flow shares. Importers cannot assign
// imported bindings, so the state lives as members of three objects: the open document's
// session, the values of the whole run, and the elements looked up once at start-up.
import { PDFName } from 'pdf-lib';

// A page without a document, as a fresh object each time so no list is shared between documents.
function emptySession() {
  return {
    // The open document's bytes with its stamp record streams taken out; null without a document.
    workingBytes: null,
    // The renderer's document: a document is open exactly when this is set.
    previewDocument: null,
    // Loading task of the latest open attempt.
    documentLoadTask: null,
    // 1-based number of the page shown.
    shownPage: 1,
    // Viewport of the shown page at its preview scale.
    pageViewport: null,
    stampRecords: [],
    // Index into stampRecords of the selected stamp; -1 means none.
    selectedStampIndex: -1,
    // File name as the picker gives it (no folder).
    openFileName: '',
    // JSON of stampRecords as it stood at open or at the last save.
    savedSnapshot: '',
    // The pointer drag in progress.
    dragState: null,
  };
}

// Everything that belongs to the open document. Opening, a failed open and closing all leave
// the previous document through `close` (or `reset` when its renderer is gone already), so
// no member can outlive the document it was set for.
export const session = {
  ...emptySession(),

  // Every member back to its value of a page without a document.
  reset() {
    Object.assign(this, emptySession());
  },

  // Destroys the loading task, which ends the renderer's document and its worker, then resets.
  // A destroy that fails leaves the session as it was, for the caller to report or reset.
  async close() {
    if (this.documentLoadTask) await this.documentLoadTask.destroy();
    this.reset();
  },
};

// Values of the whole run, kept from one document to the next.
export const run = {
  isBusy: false,
  // Zoom of the page sheet; a close keeps it with the zoom choice.
  zoomFactor: 1,
  // Its local date is the default authorization date, at start and after every close.
  startDate: new Date(),
  // Filled by the start-up: promise of the worker script's blob URL.
  workerUrlReady: null,
  // Filled by the start-up: the template image and the promise of its decode.
  stampTemplate: null,
  stampTemplateReady: null,
  // The only key read from or written into a stream dictionary for stamp records.
  stampRecordKey: PDFName.of('VELMStampV1'),
};

// #stamp, #pdfCanvas and #stampCanvas, looked up once by `lookUpElements`; every other element
// is looked up by its id each time it is used.
export const elements = {
  stampElement: null,
  pageCanvas: null,
  stampCanvas: null,
};

export function lookUpElements() {
  elements.stampElement = byId('stamp');
  elements.pageCanvas = byId('pdfCanvas');
  elements.stampCanvas = byId('stampCanvas');
}

export function byId(id) {
  return document.getElementById(id);
}

// Absolute URL under the page's own origin; a trailing "/" is kept, so folder URLs stay folders.
export function assetUrl(path) {
  return new URL(path, document.baseURI).href;
}

// Plain text only: file names and error messages must never be parsed as markup.
export function showStatus(text) {
  byId('status').textContent = String(text);
}

// The engine's own words for a stack overflow (V8 and JavaScriptCore, the latter with a full
// stop; SpiderMonkey). The editor's own readers do not recurse, but the renderer's and the PDF
// library's parsers do, and an object nested thousands of levels deep overflows them.
const STACK_OVERFLOW = /^(Maximum call stack size exceeded\.?|too much recursion)$/;
/** What a stack overflow while reading a file means for the user. */
export const NESTED_TOO_DEEP = 'The file nests its objects too deeply to be read.';

// Failures reach us as errors, DOM exceptions or plain texts; show whichever text they carry.
export function messageOf(failure) {
  const message = failure instanceof Object && 'message' in failure ? String(failure.message) : String(failure);
  return STACK_OVERFLOW.test(message) ? NESTED_TOO_DEEP : message;
}

// The busy convention for every action that waits. `refresh` is the control refresh
// (passed in rather than imported, so this module imports no page module and forms no cycle).
// Does nothing while another action runs and then resolves to undefined; otherwise resolves
// to the action's result. isBusy is cleared and the controls refreshed again in every case;
// a failure of the action is passed on to the caller, which reports it in the status line.
export async function runBusy(refresh, action) {
  if (run.isBusy) return undefined;
  run.isBusy = true;
  try {
    refresh();
    return await action();
  } finally {
    run.isBusy = false;
    refresh();
  }
}
