// How the page looks in the engine users run: the style sheet's text and placeholder looks in a
// real window, read from the screen.
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { startHost, onDisplay, buildDir } from './support/host.mjs';

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, probe, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    last = await probe().catch((error) => ({ done: false, value: error.message }));
    if (last.done) return last.value;
    await pause(200);
  }
  throw new Error(`${what}: still ${JSON.stringify(last?.value)}`);
}

// The darkest pixel of a window area, as [r, g, b].
async function darkestPixel(host, { x, y, width, height }) {
  const crop = `${Math.round(width)}x${Math.round(height)}+${Math.round(x)}+${Math.round(y)}`;
  const out = (await onDisplay(host.display, 'import', ['-window', await host.windowId(), '-crop', crop, 'txt:-'])).toString();
  let darkest = [255, 255, 255];
  for (const [, r, g, b] of out.matchAll(/srgb\((\d+),(\d+),(\d+)\)/g)) {
    const pixel = [Number(r), Number(g), Number(b)];
    if (pixel[0] + pixel[1] + pixel[2] < darkest[0] + darkest[1] + darkest[2]) darkest = pixel;
  }
  return darkest;
}

// The left three fifths of a field inside its border (a date field's calendar button sits at its right).
const fieldText = (host, id) => host.evaluate(`
  const box = document.getElementById(${JSON.stringify(id)}).getBoundingClientRect();
  return { x: box.left + 2, y: box.top + 2, width: box.width * 0.6, height: box.height - 4 };`);

const afterPaint = 'await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return true;';

test('"Fit width" shows whole in the zoom box, and an empty date field looks empty', { timeout: 120000 }, async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  await waitFor('start-up dialog', async () => ({ done: await host.evaluate('return document.getElementById("openDialog").open') }));
  await host.evaluate('document.getElementById("startupDismiss").click(); return true;');
  await host.evaluate(afterPaint);

  // The selected option's text, in the select's own font, against the room inside its paddings.
  const zoom = await host.evaluate(`
    const select = document.getElementById('zoom');
    const style = getComputedStyle(select);
    const probe = document.createElement('span');
    probe.style.cssText = 'position: absolute; white-space: nowrap; font: ' + style.font;
    probe.textContent = select.selectedOptions[0].textContent;
    document.body.append(probe);
    const text = probe.getBoundingClientRect().width;
    probe.remove();
    return { label: probe.textContent, text, room: select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) };`);
  assert.equal(zoom.label, 'Fit width');
  assert.ok(zoom.text <= zoom.room, `"Fit width" is ${zoom.text} px wide in a ${zoom.room} px box`);

  // WebKit writes today's date into an empty date field; it must read as a placeholder
  // (#839086), not as the ink of a real date such as the authorization date's.
  const placeholder = [0x83, 0x90, 0x86];
  const looksLike = (pixel, colour) => pixel.every((value, i) => Math.abs(value - colour[i]) <= 24);
  const until = await darkestPixel(host, await fieldText(host, 'until'));
  const authorized = await darkestPixel(host, await fieldText(host, 'authorized'));
  assert.ok(looksLike(until, placeholder), `empty date drawn in ${until}`);
  assert.ok(authorized.every((value) => value < 80), `real date drawn in ${authorized}`);

  const shots = path.join(buildDir, 'desktop-screenshots');
  mkdirSync(shots, { recursive: true });
  await host.screenshot(path.join(shots, 'page-look.png'));
});
