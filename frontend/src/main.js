// Start-up: prepares the renderer and the stamp template, wires every control once and
// takes the file chosen in the start-up dialog.
import { GlobalWorkerOptions } from 'pdfjs-dist';
import { run, byId, assetUrl, showStatus, lookUpElements } from './state.js';
import { loadWorkerUrl, initAccountControls } from './desktop.js';
import { confirmDiscardChanges } from './confirm.js';
import { initStampPlacement } from './geometry.js';
import { initStampEditing, onStampFieldInput, refreshControls } from './editing.js';
import {
  openPdfFile,
  changePage,
  closeCurrentDocument,
  dateInputValue,
  messageOf,
} from './workspace.js';
import { saveStampedDocument } from './save.js';
import { initKeyboardFocus } from './focus.js';

const workerUrl = assetUrl('pdf.worker.min.mjs');
GlobalWorkerOptions.workerSrc = workerUrl;
// Fetched once for the whole run. A failure stays silent here and surfaces at every open,
// which awaits this same promise.
run.workerUrlReady = loadWorkerUrl(workerUrl).then((blobUrl) => {
  GlobalWorkerOptions.workerSrc = blobUrl;
  return blobUrl;
});
run.workerUrlReady.catch(() => {});

lookUpElements();
initKeyboardFocus();

run.stampTemplate = new Image();
run.stampTemplate.src = assetUrl('assets/stamp.png');
run.stampTemplateReady = run.stampTemplate.decode();

const firstFile = (input) => input.files?.[0];
byId('pdf').addEventListener('change', (event) => openPdfFile(firstFile(event.target)));
byId('prev').addEventListener('click', () => changePage(-1));
byId('next').addEventListener('click', () => changePage(1));
initStampPlacement();
initStampEditing();

byId('authorized').value = dateInputValue(run.startDate);

run.stampTemplateReady
  .then(() => onStampFieldInput())
  .catch((failure) => showStatus(`Stamp image failed: ${messageOf(failure)}`));

refreshControls();

byId('openEmpty').addEventListener('click', () => byId('pdf').click());

// The start-up dialog was opened by startup.js, before this module ran.
byId('startupPdf').addEventListener('change', (event) => openPdfFile(firstFile(event.target)));

byId('closeDocument').addEventListener('click', () => closeCurrentDocument());
byId('save').addEventListener('click', () => saveStampedDocument());

initAccountControls({
  beforeLogout: () => confirmDiscardChanges('Log out?', 'Log out'),
  onError: (text) => showStatus(text),
}).catch((failure) => showStatus(`Account controls unavailable: ${messageOf(failure)}`));
