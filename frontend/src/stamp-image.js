// Turns a drawn stamp canvas into an image object of the document being stamped.
// The save draws every record on one off-screen canvas and embeds each drawing anew.
//
// The pixels are read at once, so the canvas is free for the next record when the call
// returns; splitting them into colour and alpha planes and deflating those runs in workers
// while the page draws on. Each image object's reference is handed out at once and its
// streams are put in place when the document is saved: pdf-lib's save awaits every image
// of the document first, so a save never writes an image whose planes are still being
// made, and a failure of a worker fails the save.
import { PDFRawStream } from 'pdf-lib';
import { stampImageWorkerSource } from './stamp-image-worker.js';

const STREAM = new TextEncoder().encode('\nstream\n');
const END_STREAM = new TextEncoder().encode('\nendstream');

// An image plane that the document's save writes exactly once: its bytes are copied in one go
// and given back at once, so the stamped file and the planes it is made of are not held side by
// side; a file of a thousand stamps then needs its own size in memory, not twice that.
class PlaneStream extends PDFRawStream {
  constructor(dict, contents) {
    super(dict, contents);
    this.size = contents.length;
  }

  getContentsSize() {
    return this.size;
  }

  copyBytesInto(buffer, offset) {
    const { contents } = this;
    if (contents.length !== this.size) throw new Error('A stamp image can be written only once');
    this.updateDict();
    let at = offset + this.dict.copyBytesInto(buffer, offset);
    buffer.set(STREAM, at);
    at += STREAM.length;
    buffer.set(contents, at);
    at += contents.length;
    buffer.set(END_STREAM, at);
    at += END_STREAM.length;
    this.contents = new Uint8Array(0);
    // The plane's buffer is its own (it came from a worker), so it can go now, not at the next collection.
    if (contents.byteOffset === 0 && contents.byteLength === contents.buffer.byteLength
      && typeof contents.buffer.transfer === 'function') {
      contents.buffer.transfer(0);
    }
    return at - offset;
  }
}

// A plane's stream with its dictionary, as pdf-lib's context.stream makes it.
function planeStream(context, contents, dict) {
  return new PlaneStream(context.obj(dict), contents);
}

// One core stays with the page, which draws and reads every stamp; beyond six workers the
// page's own share of each stamp bounds the pace anyway.
const MAX_WORKERS = 6;
// Drawings handed to workers and not yet answered beyond one for each worker: bounds the
// RGBA pixels (6.3 MB a stamp) held at once when the workers fall behind the drawing.
const QUEUED_DRAWINGS = 2;

// The save's off-screen canvas. It reads its pixels back, so it is made for that from
// its first context on.
export function createStampCanvas() {
  const canvas = document.createElement('canvas');
  canvas.getContext('2d', { willReadFrequently: true });
  return canvas;
}

// Embeds what the canvas shows now into `pdfDocument` the way pdf-lib embeds a PNG export of
// it; resolves to an image whose `doc` is that document and whose `ref` names the image object.
export async function embedStampArtwork(pdfDocument, canvas) {
  // A drawing of this document that already failed fails the save now, not at its end.
  if (failures.has(pdfDocument)) throw failures.get(pdfDocument);
  const { width, height } = canvas;
  const { data } = canvas.getContext('2d').getImageData(0, 0, width, height);
  const planes = compressPlanes(data);
  planes.catch((error) => { if (!failures.has(pdfDocument)) failures.set(pdfDocument, error); });
  const { context } = pdfDocument;
  const ref = context.nextRef();
  let placed = null;
  const place = () => {
    placed ??= planes.then(({ colour, alpha }) => {
      // The dictionaries, in their order, of pdf-lib's PNG embedding.
      const mask = alpha && context.register(planeStream(context, alpha, {
        Type: 'XObject',
        Subtype: 'Image',
        Height: height,
        Width: width,
        BitsPerComponent: 8,
        ColorSpace: 'DeviceGray',
        Decode: [0, 1],
        Filter: 'FlateDecode',
      }));
      context.assign(ref, planeStream(context, colour, {
        Type: 'XObject',
        Subtype: 'Image',
        BitsPerComponent: 8,
        Width: width,
        Height: height,
        ColorSpace: 'DeviceRGB',
        ...(mask ? { SMask: mask } : {}),
        Filter: 'FlateDecode',
      }));
    });
    return placed;
  };
  // The document's save embeds every entry of this list, in order, before it writes.
  pdfDocument.images.push({ embed: place });
  await roomForNextDrawing();
  return { doc: pdfDocument, ref };
}

// The route of a PNG export, which pdf-lib decodes and deflates again at the save.
export async function embedStampArtworkAsPng(pdfDocument, canvas) {
  return pdfDocument.embedPng(canvas.toDataURL('image/png'));
}

const workers = [];
// The first failed drawing of each document being stamped.
const failures = new WeakMap();
const inFlight = new Set();
let nextJob = 1;

// The worker's script, made once per run: a blob URL, so the page's files stay as they are.
let workerUrl = null;

function startWorker() {
  workerUrl ??= URL.createObjectURL(new Blob([stampImageWorkerSource], { type: 'text/javascript' }));
  const slot = { worker: new Worker(workerUrl, { type: 'module' }), jobs: new Map() };
  const fail = (message) => {
    const index = workers.indexOf(slot);
    if (index >= 0) workers.splice(index, 1);
    slot.worker.terminate();
    const error = new Error(message);
    for (const job of slot.jobs.values()) job.reject(error);
    slot.jobs.clear();
  };
  slot.worker.onmessage = ({ data }) => {
    const job = slot.jobs.get(data.id);
    if (!job) return;
    slot.jobs.delete(data.id);
    if (data.error !== undefined) job.reject(new Error(`Could not compress the stamp image: ${data.error}`));
    else job.resolve({ colour: data.colour, alpha: data.alpha });
  };
  slot.worker.onerror = (event) => {
    event.preventDefault();
    fail(`The stamp image worker failed${event.message ? `: ${event.message}` : ''}`);
  };
  slot.worker.onmessageerror = () => fail('The stamp image worker sent an unreadable answer');
  workers.push(slot);
  return slot;
}

function workerCount() {
  return Math.max(1, Math.min(MAX_WORKERS, (navigator.hardwareConcurrency || 2) - 1));
}

// The least busy worker, starting another while fewer run than the machine has room for.
function pickWorker() {
  const idle = workers.find((slot) => slot.jobs.size === 0);
  if (idle) return idle;
  if (workers.length < workerCount()) return startWorker();
  return workers.reduce((best, slot) => (slot.jobs.size < best.jobs.size ? slot : best));
}

// Hands the RGBA pixels to a worker (they move, the caller keeps none); resolves to the
// deflated colour plane and the deflated alpha plane (null when every pixel is opaque).
function compressPlanes(rgba) {
  const slot = pickWorker();
  const id = nextJob++;
  const planes = new Promise((resolve, reject) => slot.jobs.set(id, { resolve, reject }));
  try {
    slot.worker.postMessage({ id, pixels: rgba.buffer }, [rgba.buffer]);
  } catch (failure) {
    slot.jobs.delete(id);
    throw failure;
  }
  // Its failure is reported by the save that awaits it, not as an unhandled rejection.
  planes.catch(() => {});
  const settled = planes.then(() => {}, () => {});
  inFlight.add(settled);
  settled.then(() => inFlight.delete(settled));
  return planes;
}

// Waits while the workers hold as many drawings as they may.
async function roomForNextDrawing() {
  while (inFlight.size >= workerCount() + QUEUED_DRAWINGS) await Promise.race(inFlight);
}
