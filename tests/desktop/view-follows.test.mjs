// The preview follows what the user works on, in the real window: a page change and an open show
// the new page from its top, and a stamp moved by keys past the visible edge stays in sight.
import test from 'node:test';
import assert from 'node:assert/strict';
import { makePdf } from '../support/pdf-fixtures.mjs';
import { xdotool, waitUntil, pageValue, keysSeen, boxOf, clickOn, screenshots, startEditor, openPdfBytes } from './support/user.mjs';

const testLimit = 600000;

// The preview's scroll offsets, and whether the selected stamp lies inside the preview's visible
// part. Worked out from the layout, not from client rectangles, which WebKit gives unzoomed for
// what the sheet's zoom scales.
const view = (host) => host.evaluate(`
  const area = document.getElementById('viewport');
  const style = getComputedStyle(area);
  const sheet = document.getElementById('sheet');
  const zoom = Number(sheet.style.zoom || 1);
  // The sheet stands at the area's padding when it is wider than the area, else it is centred.
  const room = area.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const sheetLeft = parseFloat(style.paddingLeft) + Math.max(0, (room - sheet.offsetWidth * zoom) / 2);
  const sheetTop = parseFloat(style.paddingTop);
  const stamp = document.getElementById('stamp');
  const box = { left: sheetLeft + stamp.offsetLeft * zoom, top: sheetTop + stamp.offsetTop * zoom };
  box.right = box.left + stamp.offsetWidth * zoom;
  box.bottom = box.top + stamp.offsetHeight * zoom;
  const stampShown = !stamp.hidden && box.left >= area.scrollLeft && box.right <= area.scrollLeft + area.clientWidth
    && box.top >= area.scrollTop && box.bottom <= area.scrollTop + area.clientHeight;
  return { top: area.scrollTop, left: area.scrollLeft, stampShown };`);

const scrollToEnd = (host) => host.evaluate(`
  const area = document.getElementById('viewport');
  area.scrollTo(area.scrollWidth, area.scrollHeight);
  return [area.scrollTop, area.scrollLeft];`);

// Sends `key` `times` times and waits until the page has seen them all.
async function repeatKey(host, key, times) {
  const before = await keysSeen(host);
  await xdotool(host, 'key', '--delay', 20, '--repeat', times, key);
  await waitUntil(`${times} × ${key}`, async () => (await keysSeen(host)) >= before + times, 60000);
}

test('a page change and an open show the page from its top; keys keep the stamp in sight', { timeout: testLimit }, async (t) => {
  const host = await startEditor(t);
  const shots = screenshots('view-follows');
  await openPdfBytes(host, 'three.pdf', await makePdf({ pages: 3, text: 'Three pages' }));
  await host.evaluate("const zoom = document.getElementById('zoom'); zoom.value = '150'; zoom.dispatchEvent(new Event('change')); return null;");

  const [down, right] = await scrollToEnd(host);
  assert.ok(down > 300 && right > 100, `the page at 150 % scrolls (${down}, ${right})`);
  await clickOn(host, '#next');
  await waitUntil('page 2', async () => (await pageValue(host, "document.getElementById('pages').textContent")) === '2 / 3');
  assert.deepEqual(await view(host), { top: 0, left: 0, stampShown: false });
  await shots.take(host, 'page-2-top');

  await scrollToEnd(host);
  await openPdfBytes(host, 'other.pdf', await makePdf({ pages: 2, text: 'Other' }));
  assert.deepEqual(await view(host), { top: 0, left: 0, stampShown: true });
  await shots.take(host, 'opened-top');

  // Moved down and right by keys, well past the visible part of the preview.
  await clickOn(host, '#stamp');
  await waitUntil('the stamp to have the focus', () => pageValue(host, "document.activeElement.id === 'stamp'"));
  const start = await boxOf(host, '#stamp');
  await repeatKey(host, 'shift+Down', 70);
  await repeatKey(host, 'shift+Right', 45);
  const moved = await host.evaluate("const stamp = document.getElementById('stamp'); return [parseFloat(stamp.style.left), parseFloat(stamp.style.top)];");
  // Held at the page's right edge (887.4 − 460), and 700 preview pixels down.
  assert.ok(moved[0] > 427 && moved[0] < 428 && moved[1] === 750, `the stamp moved to ${moved}`);
  const after = await view(host);
  assert.ok(after.top > 0 && after.left > 0, `the preview scrolled (${after.top}, ${after.left}) from a stamp first at ${start.x}, ${start.y}`);
  assert.equal(after.stampShown, true);
  await shots.take(host, 'stamp-moved-in-sight');
});
