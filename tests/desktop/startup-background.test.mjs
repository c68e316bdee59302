// While the page starts, the window shows the page's own background, never the toolkit's grey or
// the web view's white: what the screen shows where the header bar will stand, from the moment
// the window is mapped until the header appears.
import test from 'node:test';
import assert from 'node:assert/strict';
import { startHost, hostBinary } from './support/host.mjs';

const IVORY = [250, 251, 242]; // style.css --ivory
const FOREST = [16, 72, 62]; // style.css --forest, the header bar
// The page appears with the start-up dialog open: the header shows through its backdrop.
const BACKDROP = [0x19, 0x3f, 0x34];
const BACKDROP_ALPHA = 0x4f / 255; // style.css #openDialog::backdrop
const HEADER = FOREST.map((value, i) => Math.round(value * (1 - BACKDROP_ALPHA) + BACKDROP[i] * BACKDROP_ALPHA));
const near = (pixel, expected) => pixel.every((value, i) => Math.abs(value - expected[i]) <= 3);

test('the window shows the page\'s background from its first frame until the page appears', { timeout: 90000 }, async (t) => {
  const host = await startHost({ binary: hostBinary });
  t.after(() => host.stop());
  const seen = [];
  const deadline = Date.now() + 60000;
  for (;;) {
    const pixel = await host.pixelAt(600, 30);
    if (near(pixel, HEADER)) break;
    seen.push(pixel);
    assert.ok(Date.now() < deadline, `the header never appeared; seen ${JSON.stringify(seen.slice(-3))}`);
  }
  const foreign = seen.filter((pixel) => !near(pixel, IVORY));
  assert.deepEqual(foreign, [], `before the page: ${seen.length} samples, not the page's background: ${JSON.stringify(foreign.slice(0, 5))}`);
  assert.equal(host.stderr, '');
});
