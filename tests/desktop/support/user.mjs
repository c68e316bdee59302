// Driving the host's real window as a user does: a window manager that gives windows the focus
// as on a desktop, keys and clicks through xdotool, waits that end when the page shows what is
// awaited (bounded, since a loaded machine may take long), and screenshots kept for a person to
// look at.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { onDisplay, buildDir, startHost, startXvfb, waitUntil } from './host.mjs';

export { waitUntil };

export const xdotool = (host, ...args) => onDisplay(host.display, 'xdotool', args.map(String));

// Openbox on the display: new windows get the focus, and a dialog that closes hands it back to
// the window it belongs to, as on a user's desktop (without a window manager nothing does).
export async function startWindowManager(display) {
  const wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  const exited = new Promise((resolve) => wm.on('exit', resolve));
  await waitUntil('the window manager', async () => {
    if (wm.exitCode !== null) throw new Error(`openbox ended with ${wm.exitCode}`);
    const out = await onDisplay(display, 'xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).catch(() => Buffer.from(''));
    return /window id/.test(out.toString());
  });
  return {
    async stop() {
      if (wm.exitCode === null && wm.signalCode === null) wm.kill('SIGTERM');
      await exited;
    },
  };
}

export async function windowsNamed(host, title) {
  const out = await xdotool(host, 'search', '--onlyvisible', '--name', `^${title}$`).catch(() => Buffer.from(''));
  return out.toString().trim().split('\n').filter(Boolean);
}

// The X window that has the keyboard focus, as an id in decimal like xdotool's search gives.
export async function focusedWindow(host) {
  return (await xdotool(host, 'getwindowfocus')).toString().trim();
}

// Whether the file dialog's completion list for the typed name is on screen: a mapped
// override-redirect window of the program's own, not the toolkit's hidden helper windows.
export async function completionShown(host) {
  const tree = (await onDisplay(host.display, 'xwininfo', ['-root', '-children'])).toString();
  const candidates = [...tree.matchAll(/^\s+(0x[0-9a-f]+) "velm-inkwarden[^"]*": \([^)]*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/gm)]
    .filter(([, , width, , x, y]) => Number(width) > 50 && Number(x) >= 0 && Number(y) >= 0);
  for (const [, id] of candidates) {
    const facts = (await onDisplay(host.display, 'xwininfo', ['-id', id]).catch(() => Buffer.from(''))).toString();
    if (/Override Redirect State: yes/.test(facts) && /Map State: IsViewable/.test(facts)) return true;
  }
  return false;
}

// Types `name` into the file dialog that has the keyboard and confirms it with Return. A name that
// matches a file in the folder brings up the completion list; a Return that comes while the dialog
// is still loading the folder for it is lost (GTK drops the answer when the completion arrives), so
// the Return waits for the list, as a user's eye does.
export async function typeNameAndConfirm(host, name, { matchesAFile = false } = {}) {
  await xdotool(host, 'key', 'ctrl+a');
  await xdotool(host, 'type', '--delay', 20, name);
  if (matchesAFile) await waitUntil('the completion list of the typed name', () => completionShown(host), 30000);
  await xdotool(host, 'key', 'Return');
}

export const pageValue = (host, js) => host.evaluate(`return ${js};`);

// The page counts the keys that reach it (modifiers aside), so that a step can wait until all
// it sent have arrived: they arrive well after xdotool returns on a loaded machine.
export const keysSeen = (host) => host.evaluate(`
  if (window.__keysSeen === undefined) {
    window.__keysSeen = 0;
    addEventListener('keydown', (event) => {
      if (!['Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) window.__keysSeen += 1;
    }, true);
  }
  return window.__keysSeen;`);

// Presses `keys` (xdotool key names) one after the other and waits until the page has seen them.
export async function pressKeys(host, ...keys) {
  const before = await keysSeen(host);
  for (const key of keys) await xdotool(host, 'key', key);
  await waitUntil(`the page to see ${keys.join(' ')}`, async () => (await keysSeen(host)) >= before + keys.length, 30000);
}

// An element's box in the window; the web view fills the window, so page and window agree.
export const boxOf = (host, selector) => host.evaluate(`
  const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
  return { x: box.x, y: box.y, width: box.width, height: box.height };`);

export async function clickOn(host, selector) {
  const box = await boxOf(host, selector);
  await xdotool(host, 'mousemove', '--window', await host.windowId(), Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2));
  await xdotool(host, 'click', 1);
}

// Screenshots of one test, numbered in order under build/desktop-screenshots/, for a person to
// look at; the names are returned so that a test can report them.
export function screenshots(prefix) {
  const folder = path.join(buildDir, 'desktop-screenshots');
  let count = 0;
  const names = [];
  return {
    names,
    async take(host, step) {
      mkdirSync(folder, { recursive: true });
      count += 1;
      const name = `${prefix}-${String(count).padStart(2, '0')}-${step}.png`;
      // The screen follows the page a frame or two later.
      await host.evaluate('await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return null;');
      await host.screenshot(path.join(folder, name));
      names.push(name);
      return name;
    },
  };
}

const LOAD_LIMIT = 180000;

// The editor on an X server of its own under a window manager, past its start-up dialog; ended
// with the test `t`.
export async function startEditor(t) {
  const xvfb = await startXvfb();
  const wm = await startWindowManager(xvfb.display);
  const host = await startHost({ xvfb });
  t.after(async () => {
    await host.stop();
    await wm.stop();
    await xvfb.stop();
  });
  await host.waitForEvent('load-finished', LOAD_LIMIT);
  await waitUntil('the editor', () => pageValue(host, "document.body.dataset.state === 'empty' && document.getElementById('openDialog').open"), LOAD_LIMIT);
  await host.evaluate("document.getElementById('startupDismiss').click(); return null;");
  return host;
}

// Opens `bytes` as `name` through the header's file input, as a chosen file does.
export async function openPdfBytes(host, name, bytes) {
  await host.evaluate(`
    const bytes = Uint8Array.from(atob(${JSON.stringify(Buffer.from(bytes).toString('base64'))}), (c) => c.charCodeAt(0));
    const input = document.getElementById('pdf');
    const chosen = new DataTransfer();
    chosen.items.add(new File([bytes], ${JSON.stringify(name)}, { type: 'application/pdf' }));
    input.files = chosen.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    return null;`);
  await waitUntil(`${name} to open`, async () => (await pageValue(host, "document.getElementById('status').textContent")).startsWith(`Loaded ${name}.`)
    && (await pageValue(host, 'document.body.dataset.state')) === 'ready', LOAD_LIMIT);
}
