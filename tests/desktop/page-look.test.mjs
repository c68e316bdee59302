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

// Which pixels of a window area are ink rather than the field's white.
async function inkMask(host, { x, y, width, height }) {
  const crop = `${Math.round(width)}x${Math.round(height)}+${Math.round(x)}+${Math.round(y)}`;
  const rgb = await onDisplay(host.display, 'import', ['-window', await host.windowId(), '-crop', crop, '-depth', '8', 'rgb:-']);
  const mask = [];
  for (let at = 0; at + 2 < rgb.length; at += 3) mask.push(rgb[at] + rgb[at + 1] + rgb[at + 2] < 600);
  return mask;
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

  // And it shows no digits of today's date: its ink, as a mask, is not the authorization date's,
  // which shows today's date in the same place of a field of the same size.
  const untilInk = await inkMask(host, await fieldText(host, 'until'));
  const todayInk = await inkMask(host, await fieldText(host, 'authorized'));
  const overlap = untilInk.filter((inked, i) => inked && todayInk[i]).length;
  const union = untilInk.filter((inked, i) => inked || todayInk[i]).length;
  assert.ok(untilInk.some(Boolean), 'the empty date shows its format');
  assert.ok(overlap / union < 0.5, `the empty date's ink covers today's date's by ${(overlap / union).toFixed(2)}`);

  const shots = path.join(buildDir, 'desktop-screenshots');
  mkdirSync(shots, { recursive: true });
  await host.screenshot(path.join(shots, 'page-look.png'));
});

// The host's visible windows other than its main one: the tooltips it shows.
async function tooltipWindows(host) {
  const out = await onDisplay(host.display, 'xdotool', ['search', '--onlyvisible', '--class', 'velm-inkwarden']).catch(() => Buffer.from(''));
  const main = await host.windowId();
  return out.toString().trim().split('\n').filter((id) => id && id !== main);
}

async function hover(host, selector) {
  const box = await host.evaluate(`const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return [box.x + box.width / 2, box.y + box.height / 2];`);
  const window = await host.windowId();
  // Two moves, so the toolkit sees the pointer come to rest over the element.
  await onDisplay(host.display, 'xdotool', ['mousemove', '--window', window, String(Math.round(box[0]) - 2), String(Math.round(box[1]))]);
  await onDisplay(host.display, 'xdotool', ['mousemove', '--window', window, String(Math.round(box[0])), String(Math.round(box[1]))]);
}

test('hovering "Open PDF" shows no tooltip of the file input under it', { timeout: 120000 }, async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  await waitFor('start-up dialog', async () => ({ done: await host.evaluate('return document.getElementById("openDialog").open') }));
  await host.evaluate('document.getElementById("startupDismiss").click(); return true;');
  await host.evaluate(afterPaint);

  // A control with a title of its own shows it: the way a tooltip is seen works.
  const started = Date.now();
  await hover(host, '#documentName');
  await waitFor('the document name\'s tooltip', async () => ({ done: (await tooltipWindows(host)).length > 0 }));
  const delay = Date.now() - started;
  await hover(host, '#emptyState p');
  await waitFor('the tooltip to go', async () => ({ done: (await tooltipWindows(host)).length === 0 }));

  // Over "Open PDF" for three times as long as that tooltip took to come, none comes.
  await hover(host, 'label.open-file');
  const until = Date.now() + Math.max(2000, 3 * delay);
  while (Date.now() < until) {
    assert.deepEqual(await tooltipWindows(host), [], 'a tooltip over "Open PDF"');
    await pause(200);
  }
});
