// Composes the 1997 × 788 stamp image from the template and the three entries.
// The preview and the saved PDF both use this, so they always look alike.
import { state } from './state.js';

export const STAMP_WIDTH = 1997;
export const STAMP_HEIGHT = 788;
// Every stamp keeps the template's proportions; its height is never stored.
export const stampHeight = (w) => (w * STAMP_HEIGHT) / STAMP_WIDTH;

const INK = '#0c429e';
const MIN_FONT_PX = 16;

// The template's format hints and its statement are wiped, then the statement
// is copied back stretched across the width of the heading.
const CLEARED_RECTS = [
  [1530, 340, 355, 75],
  [1565, 612, 320, 45],
  [120, 425, 1770, 85],
];
const STATEMENT_SOURCE = [125, 430, 1390, 75];
const STATEMENT_TARGET = [125, 425, 1750, 85];

// x, baseline y, the width the text should stay within, and the size to start fitting from.
const TEXT_SLOTS = {
  until: { x: 685, y: 392, maxWidth: 825, startPx: 90 },
  approver: { x: 600, y: 590, maxWidth: 725, startPx: 105 },
  authorized: { x: 1565, y: 590, maxWidth: 320, startPx: 65 },
};

// Cuts yyyy-mm-dd at fixed positions into mm/dd/yyyy; the value is not parsed.
export function formatStampDate(value) {
  if (!value) return '';
  return `${value.slice(5, 7)}/${value.slice(8, 10)}/${value.slice(0, 4)}`;
}

function drawFittedText(ctx, text, slot) {
  let size = slot.startPx;
  ctx.font = `700 ${size}px Arial`;
  while (ctx.measureText(text).width > slot.maxWidth && size > MIN_FONT_PX) {
    size -= 1;
    ctx.font = `700 ${size}px Arial`;
  }
  // No maxWidth: a text still too wide at the smallest size is drawn in full.
  ctx.fillText(text, slot.x, slot.y);
}

export function drawStampArtwork(canvas, values) {
  const template = state.stampTemplate;
  // Setting the size also resets the context's drawing state.
  canvas.width = STAMP_WIDTH;
  canvas.height = STAMP_HEIGHT;
  const ctx = canvas.getContext('2d');
  ctx.clearRect(0, 0, STAMP_WIDTH, STAMP_HEIGHT);
  ctx.drawImage(template, 0, 0);
  for (const [x, y, w, h] of CLEARED_RECTS) ctx.clearRect(x, y, w, h);
  ctx.drawImage(template, ...STATEMENT_SOURCE, ...STATEMENT_TARGET);

  ctx.fillStyle = INK;
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = 'left';
  drawFittedText(ctx, formatStampDate(values.until), TEXT_SLOTS.until);
  drawFittedText(ctx, values.approver, TEXT_SLOTS.approver);
  drawFittedText(ctx, formatStampDate(values.authorized), TEXT_SLOTS.authorized);
}
