// Everything the page reaches outside itself goes through here, so the rest of the
// front end never talks to the host or the network directly.

// Blob URL of the renderer's worker script; kept for the whole run and never revoked.
let workerBlobUrl = '';

// Fetches the worker script once and hands back a blob URL of it. Only a success is
// cached, so a failed call leaves nothing behind and a later call fetches again.
export async function loadWorkerUrl(url) {
  if (workerBlobUrl) return workerBlobUrl;
  const response = await fetch(url);
  if (!response.ok) throw new Error('Could not load the bundled PDF worker.');
  const text = await response.text();
  workerBlobUrl = URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
  return workerBlobUrl;
}

// The host's operations behind the save dialog and the file write.
const SAVE_DIALOG = 'plugin:dialog|save';
const WRITE_FILE = 'plugin:fs|write_file';

// The only place that reaches the host's bridge. A failure comes back as the host's own
// value (for both services a plain text) and is passed on unchanged.
function invokeHost(command, payload, headers) {
  const bridge = window.__VELM_BRIDGE__;
  if (!bridge || typeof bridge.invoke !== 'function') {
    return Promise.reject(new Error('The desktop host cannot be reached from this page.'));
  }
  return bridge.invoke(command, payload, headers ? { headers } : undefined);
}

// Asks the host where to save and has it write the bytes there. Fulfils with true once the
// file is written and with false when the dialog was cancelled; the chosen path goes back
// to the host exactly as the dialog gave it, since only that path may be written.
export async function saveStampedPdf(bytes, fileName, _prepared) {
  const options = {
    title: 'Save stamped PDF',
    defaultPath: fileName,
    filters: [{ name: 'PDF document', extensions: ['pdf'] }],
  };
  const chosen = await invokeHost(SAVE_DIALOG, { options });
  if (chosen === null || chosen === undefined || chosen === '') return false;
  // The bytes travel as the raw body; the host reads "undefined" as no write options.
  await invokeHost(WRITE_FILE, bytes, { path: encodeURIComponent(chosen), options: 'undefined' });
  return true;
}

// The desktop needs nothing before a save; null lets the save go on.
export async function prepareSave(_fileName) {
  return null;
}

// The desktop has no accounts: nothing to show, and neither option is ever called.
export async function initAccountControls(_options) {}
