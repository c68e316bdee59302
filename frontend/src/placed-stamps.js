// The placed stamps of the shown page: one transparent button a stamp for the pointer, the
// keyboard and the accessible name, and one canvas under them all that holds their pictures.
// A page may hold thousands of stamps that overlap hundreds deep; a canvas a stamp would make
// memory grow with their number, while one canvas the size of the sheet follows the screen.
import { state, byId } from './state.js';
import { drawStampArtworkAt, releaseScaledTemplates, stampHeight } from './artwork.js';

// Beyond these the layer's resolution drops rather than its size: a record stored far beyond
// the page must not ask for a canvas the engine cannot make (or the memory for it).
const MAX_LAYER_SIDE = 16384;
const MAX_LAYER_PIXELS = 32 * 1024 * 1024;

// The records drawn in the layer, in list order, and the scale it was last drawn at.
let shown = [];
let drawnScale = 0;
let layer = null;

function layerCanvas() {
  if (!layer) {
    layer = document.createElement('canvas');
    layer.id = 'placedStampLayer';
    layer.setAttribute('aria-hidden', 'true');
    // Over the page canvas, under every placed stamp's button and the selected stamp.
    state.pageCanvas.after(layer);
  }
  return layer;
}

// The layer covers the page and every placed stamp, which may lie beyond the page's edge.
function layerExtent() {
  const viewport = state.pageViewport;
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
  const wanted = state.zoomFactor * (window.devicePixelRatio || 1);
  if (right <= 0 || bottom <= 0) return wanted;
  return Math.min(wanted, MAX_LAYER_SIDE / right, MAX_LAYER_SIDE / bottom, Math.sqrt(MAX_LAYER_PIXELS / (right * bottom)));
}

function drawLayer() {
  const canvas = layerCanvas();
  if (shown.length === 0) {
    // A canvas of no pixels holds no memory.
    canvas.width = 0;
    canvas.height = 0;
    drawnScale = 0;
    return;
  }
  const extent = layerExtent();
  const scale = layerScale(extent);
  // The template copies of other sizes are of no more use.
  if (scale !== drawnScale) releaseScaledTemplates();
  drawnScale = scale;
  // Setting the size clears the canvas. Its shown size is its pixel size at this scale, so
  // at the sheet's zoom each of its pixels is one device pixel, as sharp as it was drawn.
  canvas.width = Math.max(1, Math.ceil(extent.right * scale));
  canvas.height = Math.max(1, Math.ceil(extent.bottom * scale));
  canvas.style.width = `${canvas.width / scale}px`;
  canvas.style.height = `${canvas.height / scale}px`;
  // Drawn on the processor: thousands of small drawings each go faster there than through the
  // graphics card, and the canvas reaches the screen in one piece once drawn.
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  // Later records over earlier ones, as their buttons are stacked.
  for (const record of shown) {
    drawStampArtworkAt(ctx, record.values, Math.round(record.x * scale), Math.round(record.y * scale), record.w * scale);
  }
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
    if (!state.isBusy) select(index);
  });
  return button;
}

// Shows `placed` (pairs of a record and its index in the list, in list order) as the page's
// placed stamps in place of those shown before; `select` is called with the index of a clicked one.
export function showPlacedStamps(placed, select) {
  removeButtons();
  const buttons = document.createDocumentFragment();
  for (const { record, index } of placed) buttons.append(placedStampButton(record, index, select));
  state.stampElement.before(buttons);
  shown = placed.map(({ record }) => record);
  drawLayer();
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
