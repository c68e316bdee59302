// The web view's own context menu in the real window, opened with a real right click: it offers
// no navigation (a Reload would drop the open document and its unsaved stamps without a
// question), and a text field keeps its editing items. Screenshots of each menu go to
// build/host/desktop-screenshots.
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import '../support/polyfills.mjs';
import { makePdf } from '../support/pdf-fixtures.mjs';
import { startHost, onDisplay, buildDir, waitUntil } from './support/host.mjs';

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const xdotool = (host, ...args) => onDisplay(host.display, 'xdotool', args.map(String));

const navigation = ['back', 'forward', 'stop', 'reload', 'open-link', 'open-link-in-new-window', 'open-image-in-new-window',
  'open-frame-in-new-window', 'download-link', 'download-image', 'inspect'];
const menus = (host) => host.events.filter((event) => event.event === 'context-menu');

// Right-clicks the middle of the element and gives the menu that opened (null: none), with a
// screenshot of it; then closes it.
async function rightClick(host, selector, name) {
  const box = await host.evaluate(`
    const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };`);
  const before = menus(host).length;
  await xdotool(host, 'mousemove', '--window', await host.windowId(), Math.round(box.x), Math.round(box.y));
  await xdotool(host, 'click', 3);
  // The page's own answer to the click arrives after the host has decided on the menu.
  await host.evaluate('await new Promise((resolve) => setTimeout(resolve, 300)); return null;');
  await pause(700);
  const folder = path.join(buildDir, 'desktop-screenshots');
  mkdirSync(folder, { recursive: true });
  await host.screenshot(path.join(folder, `context-menu-${name}.png`));
  const opened = menus(host).slice(before);
  await xdotool(host, 'key', 'Escape');
  await pause(300);
  assert.ok(opened.length <= 1, `${name}: ${opened.length} menus`);
  return opened[0]?.items ?? null;
}

test('a right click offers no navigation anywhere, and a field keeps copy, cut, paste and select all', { timeout: 300000 }, async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  await host.waitForEvent('load-finished', 180000);
  await waitUntil('the start-up dialog', () => host.evaluate('return document.getElementById("openDialog").open === true;'));
  await host.evaluate('document.getElementById("startupDismiss").click(); return null;');

  // A document with its first stamp, opened through the page's own file input.
  const pdf = Buffer.from(await makePdf({ text: 'Context menu' })).toString('base64');
  await host.evaluate(`
    const bytes = Uint8Array.from(atob(${JSON.stringify(pdf)}), (c) => c.charCodeAt(0));
    const files = new DataTransfer();
    files.items.add(new File([bytes], 'menu.pdf', { type: 'application/pdf' }));
    const input = document.getElementById('pdf');
    input.files = files.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    return null;`);
  await waitUntil('the document to open', () => host.evaluate(
    'return document.getElementById("status").textContent.startsWith("Loaded ") && !document.getElementById("sheet").hidden;'));
  await host.evaluate(`
    const field = document.getElementById('approver');
    field.value = 'Dana Reviewer';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    return null;`);

  const onPage = await rightClick(host, '.document-toolbar', 'page');
  const onSheet = await rightClick(host, '#pdfCanvas', 'sheet');
  const onStamp = await rightClick(host, '#stamp', 'stamp');
  const onField = await rightClick(host, '#approver', 'field');
  for (const [where, items] of [['page', onPage], ['sheet', onSheet], ['stamp', onStamp], ['field', onField]]) {
    assert.deepEqual((items ?? []).filter((item) => navigation.includes(item)), [], `${where}: ${items}`);
  }
  assert.ok(onField, 'the field has a menu');
  for (const item of ['cut', 'copy', 'paste', 'select-all']) assert.ok(onField.includes(item), `the field's menu has ${item}: ${onField}`);
  assert.notEqual(onField[0], 'separator');
  assert.notEqual(onField.at(-1), 'separator');

  // Nothing was navigated: the document is still open, with its stamp and the typed name.
  assert.equal(await host.evaluate('return document.getElementById("approver").value;'), 'Dana Reviewer');
  assert.equal(await host.evaluate('return document.getElementById("sheet").hidden;'), false);
});
