// Composes the 1997 × 788 stamp image from the template and the three entries.
// The preview and the saved PDF both use this, so they always look alike.
import { run } from './state.js';
// Where the template's parts stand and where the entries go; the artwork generator draws the
// template from the same file, so the two cannot drift apart.
import layout from './stamp-layout.json' with { type: 'json' };

export const STAMP_WIDTH = layout.width;
export const STAMP_HEIGHT = layout.height;
// Every stamp keeps the template's proportions; its height is never stored.
export const stampHeight = (w) => (w * STAMP_HEIGHT) / STAMP_WIDTH;

const INK = layout.ink;
const MIN_FONT_PX = layout.minFontPx;

// The template's format hints and its statement are wiped, then the statement
// is copied back stretched across the width of the heading. Rectangles are x, y, width, height.
const CLEARED_RECTS = Object.values(layout.clearedRects);
const STATEMENT_SOURCE = layout.statementSource;
const STATEMENT_TARGET = layout.statementTarget;

// x, baseline y, the width the text should stay within, and the size to start fitting from.
const TEXT_SLOTS = layout.textSlots;

// Cuts yyyy-mm-dd at fixed positions into mm/dd/yyyy; the value is not parsed.
export function formatStampDate(value) {
  if (!value) return '';
  return `${value.slice(5, 7)}/${value.slice(8, 10)}/${value.slice(0, 4)}`;
}

// The size a text gets in its slot depends on nothing but the two (measuring ignores the
// context's scale), so it is found once: a page of thousands of stamps draws each of them
// again at every zoom, and the search would otherwise measure the text a dozen times a draw.
const fittedSizes = new Map();
const MAX_FITTED_SIZES = 50000;

function fittedSize(ctx, text, slot) {
  const key = `${slot.startPx}\u0000${slot.maxWidth}\u0000${text}`;
  let size = fittedSizes.get(key);
  if (size === undefined) {
    size = searchFittedSize(ctx, text, slot);
    if (fittedSizes.size >= MAX_FITTED_SIZES) fittedSizes.clear();
    fittedSizes.set(key, size);
  }
  return size;
}

// The largest whole size from the start size down, to MIN_FONT_PX, at which the text stays
// within the slot. A text's width grows in proportion to its size, so the search starts at
// the size that proportion gives and steps from there instead of from the start size.
function searchFittedSize(ctx, text, slot) {
  const fits = (size) => {
    ctx.font = `700 ${size}px Arial`;
    return ctx.measureText(text).width <= slot.maxWidth;
  };
  const top = slot.startPx;
  ctx.font = `700 ${top}px Arial`;
  const topWidth = ctx.measureText(text).width;
  if (topWidth <= slot.maxWidth || top <= MIN_FONT_PX) return top;
  let size = Math.max(MIN_FONT_PX, Math.min(top - 1, Math.floor((top * slot.maxWidth) / topWidth)));
  if (fits(size)) {
    while (size + 1 < top && fits(size + 1)) size += 1;
  } else {
    while (size > MIN_FONT_PX && !fits(size)) size -= 1;
  }
  return size;
}

function drawFittedText(ctx, text, slot) {
  ctx.font = `700 ${fittedSize(ctx, text, slot)}px Arial`;
  // No maxWidth: a text still too wide at the smallest size is drawn in full.
  ctx.fillText(text, slot.x, slot.y);
}

export function drawStampArtwork(canvas, values) {
  // Setting the size also resets the context's drawing state.
  canvas.width = STAMP_WIDTH;
  canvas.height = STAMP_HEIGHT;
  composeArtwork(canvas.getContext('2d'), values);
}

const scaledWidth = (pixelWidth) => Math.max(1, Math.round(pixelWidth));
const scaledHeight = (width) => Math.max(1, Math.round(stampHeight(width)));

// Draws the artwork at `pixelWidth` pixels across (the height follows the stamp's proportions)
// into a shared canvas, with its top-left corner at the whole pixel (x, y), over what the
// canvas holds already: the placed stamps of a page all go into one canvas this way.
export function drawStampArtworkAt(ctx, values, x, y, pixelWidth) {
  const width = scaledWidth(pixelWidth);
  const height = scaledHeight(width);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  drawScaledTemplate(ctx, x, y, width, height);
  ctx.setTransform(width / STAMP_WIDTH, 0, 0, height / STAMP_HEIGHT, x, y);
  drawEntries(ctx, values);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
}

// Canvases that are drawn from, not shown: kept in memory rather than on the graphics card,
// like the canvas they are drawn into (many small copies, no read-back between the two).
function offscreenCanvas(width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return { canvas, ctx: canvas.getContext('2d', { willReadFrequently: true }) };
}

// The template's part of a drawing is the same for every stamp of one pixel size: scaled once a
// size and copied, so a page of thousands of stamps does not scale the whole template each time.
// Copies are kept up to a budget of pixels; a size beyond it is scaled from the nearest halved
// copy of the template instead (a little softer and slower), so memory stays bounded however
// many sizes a page holds. The owner of the drawings lets them go when the sizes change.
const scaledTemplates = new Map();
const MAX_SCALED_TEMPLATE_PIXELS = 16 * 1024 * 1024;
let scaledTemplatePixels = 0;
let halvedTemplates = null;

function drawScaledTemplate(ctx, x, y, width, height) {
  const key = `${width}x${height}`;
  let drawn = scaledTemplates.get(key);
  if (!drawn && scaledTemplatePixels + width * height <= MAX_SCALED_TEMPLATE_PIXELS) {
    const copy = offscreenCanvas(width, height);
    copy.ctx.imageSmoothingQuality = 'high';
    copy.ctx.scale(width / STAMP_WIDTH, height / STAMP_HEIGHT);
    drawTemplate(copy.ctx);
    drawn = copy.canvas;
    scaledTemplates.set(key, drawn);
    scaledTemplatePixels += width * height;
  }
  if (drawn) {
    ctx.drawImage(drawn, x, y);
    return;
  }
  const halved = halvedTemplate(width);
  ctx.drawImage(halved, 0, 0, halved.width, halved.height, x, y, width, height);
}

// The smallest of the template at full size, half, a quarter, … that is at least `width` across.
function halvedTemplate(width) {
  if (!halvedTemplates) {
    const full = offscreenCanvas(STAMP_WIDTH, STAMP_HEIGHT);
    drawTemplate(full.ctx);
    halvedTemplates = [full.canvas];
    for (let w = STAMP_WIDTH >> 1; w >= 32; w >>= 1) {
      const last = halvedTemplates[halvedTemplates.length - 1];
      const half = offscreenCanvas(w, Math.round(stampHeight(w)));
      half.ctx.imageSmoothingQuality = 'high';
      half.ctx.drawImage(last, 0, 0, half.canvas.width, half.canvas.height);
      halvedTemplates.push(half.canvas);
    }
  }
  let chosen = halvedTemplates[0];
  for (const halved of halvedTemplates) if (halved.width >= width) chosen = halved;
  return chosen;
}

export function releaseScaledTemplates() {
  scaledTemplates.clear();
  scaledTemplatePixels = 0;
  halvedTemplates = null;
}

// Draws in the artwork's own 1997 × 788 units, whatever the context's scale.
function composeArtwork(ctx, values) {
  ctx.clearRect(0, 0, STAMP_WIDTH, STAMP_HEIGHT);
  drawTemplate(ctx);
  drawEntries(ctx, values);
}

function drawTemplate(ctx) {
  const template = run.stampTemplate;
  ctx.drawImage(template, 0, 0);
  for (const [x, y, w, h] of CLEARED_RECTS) ctx.clearRect(x, y, w, h);
  ctx.drawImage(template, ...STATEMENT_SOURCE, ...STATEMENT_TARGET);
}

function drawEntries(ctx, values) {
  ctx.fillStyle = INK;
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = 'left';
  drawFittedText(ctx, formatStampDate(values.until), TEXT_SLOTS.until);
  drawFittedText(ctx, values.approver, TEXT_SLOTS.approver);
  drawFittedText(ctx, formatStampDate(values.authorized), TEXT_SLOTS.authorized);
}
