// A fast burst of typing into a stamp's name, followed at once by a click on another stamp, in the
// real window: every key reaches the field and the record, none the stamp the click selects.
import test from 'node:test';
import assert from 'node:assert/strict';
import { makePdf } from '../support/pdf-fixtures.mjs';
import { xdotool, waitUntil, pageValue, keysSeen, boxOf, clickOn, startEditor, openPdfBytes } from './support/user.mjs';

const testLimit = 600000;

test('sixty letters typed fast and a click at once on another stamp: every letter is in the field and the record', { timeout: testLimit }, async (t) => {
  const host = await startEditor(t);
  await openPdfBytes(host, 'burst.pdf', await makePdf({ pages: 1 }));
  await clickOn(host, '#add');
  await waitUntil('the copy', () => pageValue(host, "document.querySelectorAll('.placed-stamp').length === 1 && document.activeElement.id === 'stamp'"));
  const name = 'Dr. Johanna Oakley-Whitfield, Regional Approvals Office East';
  assert.equal(name.length, 60);

  await clickOn(host, '#approver');
  await waitUntil('the name field to have the focus', () => pageValue(host, "document.activeElement.id === 'approver'"));
  const placed = await boxOf(host, '.placed-stamp');
  // Over the first stamp's top left, which the copy, 24 pixels down and right of it, leaves free.
  await xdotool(host, 'mousemove', '--window', await host.windowId(), Math.round(placed.x + 12), Math.round(placed.y + 12));
  const before = await keysSeen(host);
  // 25 letters a second, a fast typist's burst; the click follows the last key at once, as a
  // hand moving on does. On a loaded machine the window hands the page many of the keys only
  // after the click.
  await xdotool(host, 'type', '--delay', 40, name);
  await xdotool(host, 'click', 1);
  await waitUntil('the click to select the first stamp', () => pageValue(host, "document.getElementById('selection').value === '0'"), 30000);
  await waitUntil('every key to arrive', async () => (await keysSeen(host)) >= before + name.length, 30000);

  // The first stamp got none of the letters, and the preview did not scroll on the blanks;
  // the second stamp holds them all.
  assert.deepEqual(await host.evaluate("return [document.getElementById('approver').value, document.getElementById('viewport').scrollTop];"), ['', 0]);
  await host.evaluate("const list = document.getElementById('selection'); list.value = '1'; list.dispatchEvent(new Event('change')); return null;");
  assert.equal(await pageValue(host, "document.getElementById('approver').value"), name);
});
