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

// The desktop needs nothing before a save; null lets the save go on.
export async function prepareSave(_fileName) {
  return null;
}

// The desktop has no accounts: nothing to show, and neither option is ever called.
export async function initAccountControls(_options) {}
