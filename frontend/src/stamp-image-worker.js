// The stamp image worker: turns one stamp drawing's RGBA pixels into the two compressed planes
// of its image objects, the colour samples (three bytes a pixel) and the alpha samples (one
// byte a pixel), each deflated in one write. It runs beside the page, so the next stamp is
// drawn meanwhile.
//
// The page starts it from the source text of this function, so the function must stand alone:
// it may use nothing from outside its own body.
//
// Message in: { id, pixels } with the pixels' ArrayBuffer transferred.
// Message out: { id, colour, alpha } (alpha null when every pixel is opaque), or { id, error }.
export function stampImageWorker() {
  async function deflate(bytes) {
    const stream = new CompressionStream('deflate');
    const writer = stream.writable.getWriter();
    // Their failures show on the readable side as well, which is awaited below.
    writer.write(bytes).catch(() => {});
    writer.close().catch(() => {});
    return new Uint8Array(await new Response(stream.readable).arrayBuffer());
  }

  function splitPlanes(rgba) {
    const pixels = rgba.length >> 2;
    const colour = new Uint8Array(pixels * 3);
    const alpha = new Uint8Array(pixels);
    let translucent = false;
    for (let p = 0, i = 0, o = 0; p < pixels; p += 1, i += 4, o += 3) {
      colour[o] = rgba[i];
      colour[o + 1] = rgba[i + 1];
      colour[o + 2] = rgba[i + 2];
      const a = rgba[i + 3];
      alpha[p] = a;
      if (a !== 255) translucent = true;
    }
    return { colour, alpha: translucent ? alpha : null };
  }

  self.onmessage = async ({ data: { id, pixels } }) => {
    try {
      const planes = splitPlanes(new Uint8Array(pixels));
      const [colour, alpha] = await Promise.all([
        deflate(planes.colour),
        planes.alpha ? deflate(planes.alpha) : null,
      ]);
      self.postMessage({ id, colour, alpha }, alpha ? [colour.buffer, alpha.buffer] : [colour.buffer]);
    } catch (failure) {
      self.postMessage({ id, error: failure instanceof Error ? failure.message : String(failure) });
    }
  };
}
