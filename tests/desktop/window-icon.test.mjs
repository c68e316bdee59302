// Window main's icon as the X server holds it (_NET_WM_ICON): made from the icon file that the
// executable carries, at the size the window manager asks for, or none from a damaged file.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { startHost, startXvfb, hostBinary, onDisplay, buildDir, repoRoot } from './support/host.mjs';
import { decodePng, iconImages } from '../support/png.mjs';

const damagedIconDriver = path.join(buildDir, 'velm-inkwarden-testdriver-damaged-icon');
const iconSizeTool = path.join(buildDir, 'velm-x11-icon-size');
const editorImages = iconImages(readFileSync(path.join(repoRoot, 'host/icons/icon.ico')));
const editorImage = (size) => decodePng(editorImages.find((image) => image.size === size).data);

// _NET_WM_ICON as RGBA: its width, height and one ARGB number a pixel; null while it is unset.
async function windowIcon(host) {
  const out = (await onDisplay(host.display, 'xprop',
    ['-id', await host.windowId(), '-notype', '-f', '_NET_WM_ICON', '32c', ' = $0+', '_NET_WM_ICON'])).toString();
  if (!out.includes('=')) return null;
  const numbers = out.slice(out.indexOf('=') + 1).split(',').map(Number);
  const [width, height] = numbers;
  const pixels = numbers.slice(2);
  const rgba = Buffer.alloc(width * height * 4);
  pixels.slice(0, width * height).forEach((argb, i) => rgba.set([(argb >>> 16) & 255, (argb >>> 8) & 255, argb & 255, argb >>> 24], i * 4));
  return { width, height, rgba, numbers: pixels.length };
}

async function waitForIcon(host, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const icon = await windowIcon(host);
    if (icon || Date.now() > deadline) return icon;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

test('window main carries the 32-pixel image of the icon file where the window manager names no size', { timeout: 90000 }, async (t) => {
  const host = await startHost({ binary: hostBinary });
  t.after(() => host.stop());
  const icon = await waitForIcon(host);
  assert.ok(icon, 'the window has an icon');
  assert.deepEqual([icon.width, icon.height, icon.numbers], [32, 32, 32 * 32], 'one icon of 32 x 32');
  assert.ok(icon.rgba.equals(editorImage(32).rgba), 'its pixels are the 32-pixel image, alpha included');
  assert.equal(host.stderr, '');
});

for (const size of [48, 40]) {
  test(`a window manager that asks for ${size}-pixel icons gets one of exactly that size`, { timeout: 90000 }, async (t) => {
    const xvfb = await startXvfb({ args: ['-noreset'] });
    t.after(() => xvfb.stop());
    await onDisplay(xvfb.display, iconSizeTool, [String(size), String(size)]);
    const host = await startHost({ binary: hostBinary, xvfb });
    t.after(() => host.stop());
    const icon = await waitForIcon(host);
    assert.ok(icon, 'the window has an icon');
    assert.deepEqual([icon.width, icon.height, icon.numbers], [size, size, size * size]);
    if (size === 48) assert.ok(icon.rgba.equals(editorImage(48).rgba), 'the 48-pixel image, unchanged');
    // Scaled from the 48-pixel image, the picture keeps its transparent corners and, on the whole,
    // as much of it is covered as in that image.
    const alpha = (x, y) => icon.rgba[(y * size + x) * 4 + 3];
    assert.deepEqual([alpha(0, 0), alpha(size - 1, 0), alpha(0, size - 1), alpha(size - 1, size - 1)], [0, 0, 0, 0]);
    const coverage = ({ rgba }) => {
      let sum = 0;
      for (let i = 3; i < rgba.length; i += 4) sum += rgba[i];
      return sum / 255 / (rgba.length / 4);
    };
    assert.ok(Math.abs(coverage(icon) - coverage(editorImage(48))) < 0.01, `coverage ${coverage(icon)}`);
  });
}

test('a damaged icon file leaves the window without an icon, and the editor starts all the same', { timeout: 90000 }, async (t) => {
  const host = await startHost({ binary: damagedIconDriver });
  t.after(() => host.stop());
  await host.waitForEvent('load-finished');
  assert.equal(await host.evaluate('return document.title;'), 'VELM Inkwarden');
  assert.equal(await windowIcon(host), null);
  assert.equal(host.stderr, '', 'nothing is reported');
});
