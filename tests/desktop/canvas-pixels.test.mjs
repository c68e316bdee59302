// The save embeds each stamp as the PNG that its off-screen canvas exports, and reads the same
// canvas's pixels back: under the rendering settings the host chooses, both must be one image.
import test from 'node:test';
import assert from 'node:assert/strict';
import { startHost } from './support/host.mjs';
import { decodePng } from '../support/png.mjs';

test('a canvas made for reading back exports as PNG the very pixels it reads', { timeout: 120000 }, async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  await host.waitForEvent('load-finished');
  // The stamp's size and what a stamp holds: the template with its transparent margins, text,
  // and soft, half-transparent edges from scaling and turning.
  const drawn = await host.evaluate(`
    const template = new Image();
    template.src = 'assets/stamp.png';
    await template.decode();
    const canvas = document.createElement('canvas');
    canvas.width = 1997;
    canvas.height = 788;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(template, 0, 0, 1997, 788);
    ctx.font = '600 64px sans-serif';
    ctx.fillStyle = 'rgba(16, 72, 62, 0.8)';
    ctx.fillText('Approved by Dana Reviewer', 420, 420);
    ctx.translate(998, 394);
    ctx.rotate(0.3);
    ctx.globalAlpha = 0.45;
    ctx.drawImage(template, -500, -200, 1000, 394);
    const pixels = ctx.getImageData(0, 0, 1997, 788).data;
    let binary = '';
    for (let at = 0; at < pixels.length; at += 0x8000) binary += String.fromCharCode(...pixels.subarray(at, at + 0x8000));
    return { pixels: btoa(binary), png: canvas.toDataURL('image/png') };`);
  const read = Buffer.from(drawn.pixels, 'base64');
  const exported = decodePng(Buffer.from(drawn.png.slice(drawn.png.indexOf(',') + 1), 'base64'));
  assert.deepEqual([exported.width, exported.height], [1997, 788]);
  assert.equal(read.length, exported.rgba.length);
  // Some pixels are neither fully transparent nor opaque, so un-premultiplying is put to the test.
  let partial = 0;
  for (let at = 3; at < read.length; at += 4) if (read[at] > 0 && read[at] < 255) partial += 1;
  assert.ok(partial > 1000, `${partial} half-transparent pixels`);
  const first = read.findIndex((byte, i) => byte !== exported.rgba[i]);
  assert.equal(first, -1, `first difference at byte ${first}: read ${read[first]}, exported ${exported.rgba[first]}`);
});
