// The editor itself (build/host/velm-inkwarden) in a real window under its own Xvfb.
import test from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startHost, hostBinary, onDisplay, buildDir } from './support/host.mjs';


// The header bar's colour (the page's --forest), as the screen shows it.
const HEADER = [16, 72, 62];
const near = (pixel, expected) => pixel.every((value, i) => Math.abs(value - expected[i]) <= 10);

async function waitFor(what, probe, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    last = await probe();
    if (last.done) return last.value;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  throw new Error(`${what}: still ${JSON.stringify(last?.value)}`);
}

const shotDir = path.join(buildDir, 'desktop-screenshots');

for (const args of [[], ['--display=:9999', '--gtk-debug=all', '/tmp/some.pdf', '--help']]) {
  test(`window main shows the page${args.length ? ', whatever the command line says' : ''}`, { timeout: 90000 }, async (t) => {
    const host = await startHost({ binary: hostBinary, args });
    t.after(() => host.stop());

    const windowId = await host.windowId();
    assert.deepEqual(await host.geometry(), { width: 1360, height: 900 });
    // The page has appeared when the header bar has its colour where it stands.
    const header = await waitFor('header colour', async () => {
      const pixel = await host.pixelAt(600, 30);
      return { done: near(pixel, HEADER), value: pixel };
    });
    assert.ok(near(header, HEADER));
    // Below the header is the page, not the header's colour again.
    assert.ok(!near(await host.pixelAt(600, 300), HEADER));
    mkdirSync(shotDir, { recursive: true });
    await host.screenshot(path.join(shotDir, args.length ? 'window-with-arguments.png' : 'window.png'));

    // Asked for less than the minimum, the window stops at 880 x 640.
    await onDisplay(host.display, 'xdotool', ['windowsize', windowId, '500', '400']);
    await waitFor('minimum size', async () => {
      const size = await host.geometry();
      return { done: size.width === 880 && size.height === 640, value: size };
    });
    const hints = (await onDisplay(host.display, 'xprop', ['-id', windowId, 'WM_NORMAL_HINTS'])).toString();
    assert.match(hints, /minimum size: 880 by 640/);
    assert.doesNotMatch(hints, /maximum size/);
    await onDisplay(host.display, 'xdotool', ['windowsize', windowId, '1500', '950']);
    await waitFor('larger size', async () => {
      const size = await host.geometry();
      return { done: size.width === 1500 && size.height === 950, value: size };
    });
    assert.equal(host.stderr, '');
  });
}

test('closing the window as a window manager does ends the process with code 0', { timeout: 90000 }, async (t) => {
  const host = await startHost({ binary: hostBinary });
  t.after(() => host.stop());
  await host.windowId();
  await host.close();
  assert.deepEqual(await host.exited, { code: 0, signal: null });
});

test('a run leaves nothing behind in the user\'s folders', { timeout: 90000 }, async (t) => {
  const home = mkdtempSync(path.join(os.tmpdir(), 'velm-home-'));
  const env = { HOME: home, XDG_CACHE_HOME: `${home}/cache`, XDG_DATA_HOME: `${home}/data`, XDG_CONFIG_HOME: `${home}/config` };
  const host = await startHost({ env });
  t.after(async () => {
    await host.stop();
    rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  });
  await host.waitForEvent('load-finished');
  // What a page could keep: storage, a cookie, and a bridge call that uses the per-run key.
  await host.evaluate(`
    localStorage.setItem('kept', 'yes');
    document.cookie = 'kept=yes';
    await window.__VELM_BRIDGE__.invoke('plugin:app|name');
    return null;`);
  await host.close();
  assert.deepEqual(await host.exited, { code: 0, signal: null });
  // Only the graphics driver's shader cache may appear; it is the system's, not the program's.
  const written = readdirSync(home, { recursive: true })
    .filter((entry) => entry !== 'cache' && !entry.startsWith('cache/mesa_shader_cache'));
  assert.deepEqual(written, []);
});

test('without a display the start is a fatal stop that names the failure', { timeout: 90000 }, async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(hostBinary, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const [code, signal] = await once(child, 'exit');
  assert.equal(code, null);
  assert.equal(signal, 'SIGABRT');
  assert.match(stderr, /thread 'main' stopped at .*:\d+:\nCould not start VELM Inkwarden: cannot open the display\n/);
});
