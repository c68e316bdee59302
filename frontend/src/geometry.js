// Preview geometry: the preview scale of a page, canvas sizing, zoom, and placing the
// selected stamp by pointer, arrow keys and the size slider. Stored records are in
// preview pixels, so the scale rule below is part of what a saved file means.
import { session, run, elements, byId } from './state.js';
import { STAMP_WIDTH, STAMP_HEIGHT, stampHeight } from './artwork.js';

const MAX_PREVIEW_SCALE = 1.45;
const MAX_PREVIEW_WIDTH = 900;
const SLIDER_MIN = 220;
const SLIDER_MAX = 540;

const ARROW_STEPS = new Map([
  ['ArrowLeft', [-1, 0]],
  ['ArrowRight', [1, 0]],
  ['ArrowUp', [0, -1]],
  ['ArrowDown', [0, 1]],
]);

// The preview scale of a page shown `unscaledWidth` units wide (rotation and user unit applied).
export function previewScale(unscaledWidth) {
  return Math.min(MAX_PREVIEW_SCALE, MAX_PREVIEW_WIDTH / unscaledWidth);
}

// The page's own rotation and user unit apply because no other option is passed.
export function previewViewport(page) {
  return page.getViewport({ scale: previewScale(page.getViewport({ scale: 1 }).width) });
}

// One canvas pixel per preview pixel whatever the device-pixel ratio; the browser
// scales the bitmap to the zoomed size. Setting the pixel size also clears the canvas.
export function sizePageCanvas(canvas, viewport) {
  canvas.width = Math.ceil(viewport.width);
  canvas.height = Math.ceil(viewport.height);
  canvas.style.width = `${viewport.width}px`;
  canvas.style.height = `${viewport.height}px`;
}

let zoomChanged = () => {};

// `listener` runs after every change of the zoom factor (the placed stamps redraw at their new size).
export function onZoomChange(listener) {
  zoomChanged = listener;
}

export function applyZoom() {
  const viewport = session.pageViewport;
  if (!viewport) return;
  const before = run.zoomFactor;
  const choice = byId('zoom').value;
  if (choice === 'fit') {
    const area = byId('viewport');
    const style = getComputedStyle(area);
    const available = area.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    run.zoomFactor = Math.min(1, Math.max(0.1, available / viewport.width));
  } else {
    run.zoomFactor = Number(choice) / 100;
  }
  byId('sheet').style.zoom = String(run.zoomFactor);
  if (run.zoomFactor !== before) zoomChanged();
}

function selectedRecord() {
  return session.selectedStampIndex >= 0 ? session.stampRecords[session.selectedStampIndex] : undefined;
}

// Keeps the stamp inside the page: never wider than the page, never taller than it,
// and its corner pulled in from the far edges before it is held at 0.
export function placeSelectedStamp(x, y, w) {
  const record = selectedRecord();
  const viewport = session.pageViewport;
  if (!record || !viewport) return;
  const width = Math.min(w, viewport.width, (viewport.height * STAMP_WIDTH) / STAMP_HEIGHT);
  const height = stampHeight(width);
  record.w = width;
  record.x = Math.max(0, Math.min(x, viewport.width - width));
  record.y = Math.max(0, Math.min(y, viewport.height - height));

  const element = elements.stampElement;
  element.style.width = `${width}px`;
  element.style.left = `${record.x}px`;
  element.style.top = `${record.y}px`;

  // The slider only holds whole numbers in its range; the read-out shows the real width.
  const slider = byId('width');
  slider.value = String(Math.min(SLIDER_MAX, Math.max(SLIDER_MIN, Math.round(width))));
  byId('widthValue').textContent = `${Math.round(width)} px`;
}

function onStampPointerDown(event) {
  const record = selectedRecord();
  if (!record || run.isBusy || event.button !== 0) return;
  session.dragState = {
    pointerId: event.pointerId,
    clientX: event.clientX,
    clientY: event.clientY,
    x: record.x,
    y: record.y,
  };
  elements.stampElement.setPointerCapture(event.pointerId);
}

// Computed from the press, not the last move, so a stamp held at an edge follows
// the pointer again as soon as it comes back.
function dragTo(event) {
  const drag = session.dragState;
  const record = selectedRecord();
  if (!drag || event.pointerId !== drag.pointerId || !record) return;
  placeSelectedStamp(
    drag.x + (event.clientX - drag.clientX) / run.zoomFactor,
    drag.y + (event.clientY - drag.clientY) / run.zoomFactor,
    record.w,
  );
}

function onStampPointerUp(event) {
  dragTo(event);
  session.dragState = null;
}

function endDrag() {
  session.dragState = null;
}

// Scrolls the preview just enough to show the whole selected stamp with its focus ring.
export function keepStampInView() {
  const element = elements.stampElement;
  if (!element.hidden) element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

function onStampKeyDown(event) {
  const step = ARROW_STEPS.get(event.key);
  const record = selectedRecord();
  if (!step || !record || run.isBusy) return;
  event.preventDefault();
  const distance = event.shiftKey ? 10 : 1;
  placeSelectedStamp(record.x + step[0] * distance, record.y + step[1] * distance, record.w);
  keepStampInView();
}

function onWidthInput(event) {
  const record = selectedRecord();
  if (!record || run.isBusy) return;
  placeSelectedStamp(record.x, record.y, Number(event.currentTarget.value));
}

let placementWired = false;

// Wires dragging, keys, the slider and zoom once; called from start-up after
// elements.stampElement has been looked up.
export function initStampPlacement() {
  if (placementWired) return;
  placementWired = true;
  const element = elements.stampElement;
  element.addEventListener('pointerdown', onStampPointerDown);
  element.addEventListener('pointermove', dragTo);
  element.addEventListener('pointerup', onStampPointerUp);
  element.addEventListener('pointercancel', endDrag);
  element.addEventListener('lostpointercapture', endDrag);
  element.addEventListener('keydown', onStampKeyDown);
  byId('width').addEventListener('input', onWidthInput);
  byId('zoom').addEventListener('change', applyZoom);
  new ResizeObserver(() => applyZoom()).observe(byId('viewport'));
}
