// The stamp image worker: turns one stamp drawing's RGBA pixels into the two compressed planes
// of its image objects, the colour samples (three bytes a pixel) and the alpha samples (one
// byte a pixel), each deflated in one write. It runs beside the page, so the next stamp is
// drawn meanwhile.
//
// The page starts it from a blob of this text. It is kept as text, not as a function whose source
// the page reads, because the bundler rewrites functions (their names, helpers it adds) with
// references to the bundle around them, which a worker does not have.
//
// Message in: { id, pixels } with the pixels' ArrayBuffer transferred.
// Message out: { id, colour, alpha } (alpha null when every pixel is opaque), or { id, error }.
export const stampImageWorkerSource = `'use strict';
async function deflate(bytes) {
  const stream = new CompressionStream('deflate');
  const writer = stream.writable.getWriter();
  // Their failures show on the readable side as well, which is awaited below.
  writer.write(bytes).catch(() => {});
  writer.close().catch(() => {});
  return new Uint8Array(await new Response(stream.readable).arrayBuffer());
}

// One drawing at a time, so the planes' buffers serve every drawing of this worker.
let colour = new Uint8Array(0);
let alpha = new Uint8Array(0);

function splitPlanes(rgba) {
  const pixels = rgba.length >> 2;
  if (alpha.length !== pixels) {
    colour = new Uint8Array(pixels * 3);
    alpha = new Uint8Array(pixels);
  }
  let translucent = false;
  for (let p = 0, i = 0, o = 0; p < pixels; p += 1, i += 4, o += 3) {
    colour[o] = rgba[i];
    colour[o + 1] = rgba[i + 1];
    colour[o + 2] = rgba[i + 2];
    const a = rgba[i + 3];
    alpha[p] = a;
    if (a !== 255) translucent = true;
  }
  return translucent;
}

async function compress(id, pixels) {
  try {
    const translucent = splitPlanes(new Uint8Array(pixels));
    // Gives the drawing's memory back now rather than at this worker's next collection,
    // which comes late in a worker that allocates little else.
    if (typeof pixels.transfer === 'function') pixels.transfer(0);
    const [colourPlane, alphaPlane] = await Promise.all([deflate(colour), translucent ? deflate(alpha) : null]);
    const moved = alphaPlane ? [colourPlane.buffer, alphaPlane.buffer] : [colourPlane.buffer];
    self.postMessage({ id, colour: colourPlane, alpha: alphaPlane }, moved);
  } catch (failure) {
    self.postMessage({ id, error: failure instanceof Error ? failure.message : String(failure) });
  }
}

let queue = Promise.resolve();
self.onmessage = ({ data: { id, pixels } }) => {
  queue = queue.then(() => compress(id, pixels));
};
`;
