// The web view's process ends under the editor (killed for memory, crashed): the host brings the
// page back and says what was lost, and a page that ends again at once is not loaded over and
// over. Screenshots of each step go to build/host/desktop-screenshots.
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { startHost, onDisplay, buildDir, waitUntil } from './support/host.mjs';

const STOPPED = "The editor's page stopped unexpectedly and has been loaded again. Stamps that were not saved were lost.";
const STOPPED_AGAIN = "The editor's page stopped unexpectedly again, right after it was loaded. Stamps that were not saved were lost.";
const TITLE = 'The page stopped unexpectedly';

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The web processes of the host: members of its process group that WebKit started for pages.
function webProcesses(host) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'latin1');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const [state, , group] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(group) === host.child.pid && state !== 'Z' && comm.startsWith('WebKitWebProces')) found.push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

async function killWebProcess(host) {
  const [pid, ...others] = await waitUntil('a web process', () => webProcesses(host).length > 0 && webProcesses(host));
  assert.deepEqual(others, [], 'the window has one web process');
  process.kill(pid, 'SIGKILL');
  return pid;
}

const count = (host, name) => host.events.filter((event) => event.event === name).length;
const dialogs = (host) => host.events.filter((event) => event.event === 'message-dialog');

async function screenshot(host, name) {
  const folder = path.join(buildDir, 'desktop-screenshots');
  mkdirSync(folder, { recursive: true });
  await pause(500);
  await host.screenshot(path.join(folder, `page-recovery-${name}.png`));
}

// Presses the dialog's default button (Return), as the user would.
async function answerDialog(host) {
  const id = (await onDisplay(host.display, 'xdotool', ['search', '--sync', '--onlyvisible', '--name', `^${TITLE}$`]))
    .toString().trim().split('\n')[0];
  await onDisplay(host.display, 'xdotool', ['windowfocus', '--sync', id]);
  await onDisplay(host.display, 'xdotool', ['key', 'Return']);
  await waitUntil('the dialog to close', async () => {
    const open = await onDisplay(host.display, 'xdotool', ['search', '--onlyvisible', '--name', `^${TITLE}$`]).catch(() => Buffer.from(''));
    return open.toString().trim() === '';
  }, 10000);
}

const startupDialogOpen = (host) => host.evaluate('return document.getElementById("openDialog").open === true;');

test('a web process that ends brings the page back with a word on what was lost, and no loop', { timeout: 300000 }, async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  await host.waitForEvent('load-finished', 180000);
  await waitUntil('the start-up dialog', () => startupDialogOpen(host));
  // Work in the page that the end takes away.
  await host.evaluate('document.getElementById("startupDismiss").click(); window.workInPage = true; return null;');

  const first = await killWebProcess(host);
  await waitUntil('the page to load again', () => count(host, 'load-finished') === 2);
  await waitUntil('the host to say so', () => dialogs(host).length === 1);
  assert.deepEqual(dialogs(host)[0], { event: 'message-dialog', title: TITLE, text: TITLE, secondary: STOPPED, buttons: ['OK'] });
  assert.ok(!webProcesses(host).includes(first));

  // Ending again right after that load: said, but not loaded again by itself.
  await killWebProcess(host);
  await waitUntil('the host to say so again', () => dialogs(host).length === 2);
  assert.deepEqual(dialogs(host)[1], {
    event: 'message-dialog', title: TITLE, text: TITLE, secondary: STOPPED_AGAIN, buttons: ['Close', 'Load again'],
  });
  await screenshot(host, '1-stopped-again');
  await pause(3000);
  assert.equal(count(host, 'load-finished'), 2, 'no load after the second end');
  assert.deepEqual(webProcesses(host), [], 'no web process started meanwhile');

  // The user asks for the page: a fresh one, with its start-up dialog, and the bridge answers it.
  await answerDialog(host);
  await waitUntil('the page to load on request', () => count(host, 'load-finished') === 3);
  await waitUntil('the start-up dialog', () => startupDialogOpen(host));
  assert.equal(await host.evaluate('return window.workInPage === undefined;'), true);
  assert.equal(await host.evaluate(`return await window.__VELM_BRIDGE__.invoke('plugin:app|name', {});`), 'VELM Inkwarden');
  assert.equal(dialogs(host).length, 2);

  // A page that has run a while since is brought back by itself again.
  await pause(11000);
  await killWebProcess(host);
  await waitUntil('the page to load again', () => count(host, 'load-finished') === 4);
  await waitUntil('the host to say so', () => dialogs(host).length === 3);
  assert.equal(dialogs(host)[2].secondary, STOPPED);
  await waitUntil('the start-up dialog', () => startupDialogOpen(host));
  await screenshot(host, '2-loaded-again');
  await answerDialog(host);
  assert.equal(await host.evaluate(`return await window.__VELM_BRIDGE__.invoke('plugin:app|name', {});`), 'VELM Inkwarden');
  assert.equal(host.child.exitCode, null, 'the host runs on');
});
