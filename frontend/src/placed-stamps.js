// The placed stamps of the shown page: one transparent button a stamp for the pointer, the
// keyboard and the accessible name, and one canvas under them all that holds their pictures.
// A page may hold thousands of stamps that overlap hundreds deep; a canvas a stamp would make
// memory grow with their number, while one canvas the size of the sheet follows the screen.
import { session, run, elements, byId } from './state.js';
import { drawStampArtworkAt, releaseScaledTemplates, stampHeight } from './artwork.js';

// Beyond these the layer's resolution drops rather than its size: a record stored far beyond
// the page must not ask for a canvas the engine cannot make (or the memory for it).
const MAX_LAYER_SIDE = 16384;
const MAX_LAYER_PIXELS = 32 * 1024 * 1024;

// The records drawn in the layer, in list order, and the scale it was last drawn at.
let shown = [];
let drawnScale = 0;
let drawnExtent = null;
let drawnAs = new Map();
let layer = null;
// More changed records than this and the whole layer is drawn again.
const MAX_CHANGED_RECORDS = 8;

function layerCanvas() {
  if (!layer) {
    layer = document.createElement('canvas');
    layer.id = 'placedStampLayer';
    layer.setAttribute('aria-hidden', 'true');
    // Over the page canvas, under every placed stamp's button and the selected stamp.
    elements.pageCanvas.after(layer);
  }
  return layer;
}

// The layer covers the page and every placed stamp, which may lie beyond the page's edge.
function layerExtent() {
  const viewport = session.pageViewport;
  let right = viewport ? viewport.width : 0;
  let bottom = viewport ? viewport.height : 0;
  for (const record of shown) {
    right = Math.max(right, record.x + record.w);
    bottom = Math.max(bottom, record.y + stampHeight(record.w));
  }
  return { right, bottom };
}

// Layer pixels per preview pixel: the sheet's zoom in device pixels, within the limits above.
function layerScale({ right, bottom }) {
  const wanted = run.zoomFactor * (window.devicePixelRatio || 1);
  if (right <= 0 || bottom <= 0) return wanted;
  return Math.min(wanted, MAX_LAYER_SIDE / right, MAX_LAYER_SIDE / bottom, Math.sqrt(MAX_LAYER_PIXELS / (right * bottom)));
}

// Where a record's picture lies in the layer at `scale`, in whole layer pixels.
function layerRect(record, scale) {
  const width = Math.max(1, Math.round(record.w * scale));
  return [Math.round(record.x * scale), Math.round(record.y * scale), width, Math.max(1, Math.round(stampHeight(width)))];
}

function drawRecord(ctx, record, scale) {
  const [x, y, width] = layerRect(record, scale);
  drawStampArtworkAt(ctx, record.values, x, y, width);
}

function layerContext(canvas) {
  // Drawn on the processor: thousands of small drawings each go faster there than through the
  // graphics card, and the canvas reaches the screen in one piece once drawn.
  return canvas.getContext('2d', { willReadFrequently: true });
}

function drawLayer() {
  const canvas = layerCanvas();
  drawnAs = new Map(shown.map((record) => [record, drawnState(record)]));
  if (shown.length === 0) {
    // A canvas of no pixels holds no memory.
    canvas.width = 0;
    canvas.height = 0;
    drawnScale = 0;
    drawnExtent = null;
    return;
  }
  const extent = layerExtent();
  const scale = layerScale(extent);
  // The template copies of other sizes are of no more use.
  if (scale !== drawnScale) releaseScaledTemplates();
  drawnScale = scale;
  drawnExtent = extent;
  // Setting the size clears the canvas. Its shown size is its pixel size at this scale, so
  // at the sheet's zoom each of its pixels is one device pixel, as sharp as it was drawn.
  canvas.width = Math.max(1, Math.ceil(extent.right * scale));
  canvas.height = Math.max(1, Math.ceil(extent.bottom * scale));
  canvas.style.width = `${canvas.width / scale}px`;
  canvas.style.height = `${canvas.height / scale}px`;
  const ctx = layerContext(canvas);
  // Later records over earlier ones, as their buttons are stacked.
  for (const record of shown) drawRecord(ctx, record, scale);
}

// What a record's picture was drawn from; a record is drawn again when any of it changes.
const drawnState = (record) => ({ x: record.x, y: record.y, w: record.w, values: record.values });
const sameState = (a, b) => a.x === b.x && a.y === b.y && a.w === b.w && a.values === b.values;

// The records drawn before and the records to show now that differ (in one only, or changed),
// each as it was or is drawn; null when the layer must be drawn whole.
function changedSince(extent, scale) {
  if (!drawnExtent || shown.length === 0 || scale !== drawnScale
    || extent.right !== drawnExtent.right || extent.bottom !== drawnExtent.bottom) return null;
  const changed = [];
  const now = new Set(shown);
  for (const [record, was] of drawnAs) if (!now.has(record) || !sameState(was, record)) changed.push(was);
  for (const record of shown) {
    const was = drawnAs.get(record);
    if (!was || !sameState(was, record)) changed.push(record);
  }
  return changed.length <= MAX_CHANGED_RECORDS ? changed : null;
}

// Selecting among many stamps changes two of them: only their rectangles are cleared and every
// stamp that reaches into them drawn again there, in order, which leaves the same pixels as a
// whole drawing.
function updateLayer() {
  const extent = layerExtent();
  const scale = layerScale(extent);
  const changed = changedSince(extent, scale);
  if (!changed) {
    drawLayer();
    return;
  }
  const rects = changed.map((record) => layerRect(record, scale));
  const ctx = layerContext(layerCanvas());
  ctx.save();
  ctx.beginPath();
  for (const rect of rects) ctx.rect(...rect);
  ctx.clip();
  for (const rect of rects) ctx.clearRect(...rect);
  const overlaps = ([x, y, w, h]) => rects.some(([rx, ry, rw, rh]) => x < rx + rw && rx < x + w && y < ry + rh && ry < y + h);
  for (const record of shown) if (overlaps(layerRect(record, scale))) drawRecord(ctx, record, scale);
  ctx.restore();
  drawnAs = new Map(shown.map((record) => [record, drawnState(record)]));
}

function placedStampButton(record, index, select) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'placed-stamp';
  button.setAttribute('aria-label', `Edit stamp ${index + 1}`);
  // Where the record says, even beyond the page: it is clamped once selected.
  button.style.left = `${record.x}px`;
  button.style.top = `${record.y}px`;
  button.style.width = `${record.w}px`;
  button.addEventListener('click', () => {
    if (!run.isBusy) select(index);
  });
  return button;
}

// Shows `placed` (pairs of a record and its index in the list, in list order) as the page's
// placed stamps in place of those shown before; `select` is called with the index of a clicked one.
export function showPlacedStamps(placed, select) {
  removeButtons();
  const buttons = document.createDocumentFragment();
  for (const { record, index } of placed) buttons.append(placedStampButton(record, index, select));
  elements.stampElement.before(buttons);
  shown = placed.map(({ record }) => record);
  updateLayer();
}

function removeButtons() {
  for (const placed of document.querySelectorAll('.placed-stamp')) placed.remove();
}

export function removePlacedStamps() {
  removeButtons();
  shown = [];
  if (layer) drawLayer();
}

let redrawPending = false;

// After a zoom change: draws the layer again at the new scale, once, at the next frame; by
// then a page render that changed the zoom has drawn it at that scale already.
export function redrawPlacedStamps() {
  if (redrawPending) return;
  redrawPending = true;
  requestAnimationFrame(() => {
    redrawPending = false;
    if (shown.length > 0 && layerScale(layerExtent()) !== drawnScale) drawLayer();
  });
}
