// The web process's filter of bridge requests is loaded only from its own folder beside the
// executable, and only when no one but its owner can change it; without it the host works as
// before and says so once. Each case runs a copy of the test driver from a folder of its own.
import test from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir, driverBinary, startHost } from './support/host.mjs';

const library = path.join(buildDir, 'web-extensions/libvelm-bridge-filter.so');

const places = [
  ['no folder beside the program', () => {}, /web-extensions is missing/],
  ['a folder that others may change', (folder) => {
    mkdirSync(folder);
    copyFileSync(library, path.join(folder, 'libvelm-bridge-filter.so'));
    chmodSync(folder, 0o777);
  }, /web-extensions may be changed by other users/],
  ['a link in place of the library', (folder) => {
    mkdirSync(folder);
    symlinkSync(library, path.join(folder, 'libvelm-bridge-filter.so'));
  }, /libvelm-bridge-filter\.so is not a file/],
  ['a library that does not load', (folder) => {
    mkdirSync(folder);
    writeFileSync(path.join(folder, 'libvelm-bridge-filter.so'), 'not a library\n', { mode: 0o644 });
  }, /libvelm-bridge-filter\.so cannot be loaded: /],
];

for (const [name, lay, reason] of places) {
  test(`with ${name}, the filter is not loaded and the bridge still works`, { timeout: 180000 }, async (t) => {
    const home = mkdtempSync(path.join(tmpdir(), 'velm-filter-place-'));
    t.after(() => rmSync(home, { recursive: true, force: true }));
    const binary = path.join(home, 'velm-inkwarden-testdriver');
    copyFileSync(driverBinary, binary);
    chmodSync(binary, 0o755);
    lay(path.join(home, 'web-extensions'));
    const host = await startHost({ binary });
    t.after(() => host.stop());
    await host.waitForEvent('load-finished', 120000);

    // The filter's function is never offered; a call goes over the scheme as before, and one that
    // fetch cannot send over the host's own message handler.
    assert.equal(await host.evaluate(`return typeof window.velmBridgeAnnounce;`), 'undefined');
    assert.equal(await host.evaluate(`return await window.__VELM_BRIDGE__.invoke('plugin:app|name', {});`), 'VELM Inkwarden');
    assert.equal(host.events.filter((event) => event.event === 'bridge-fetch').length, 1);
    assert.equal(await host.evaluate(`
      return await window.__VELM_BRIDGE__.invoke('plugin:app|name', {}, { headers: { 'x-note': '\\u20ac' } });`), 'VELM Inkwarden');
    const lines = host.stderr.trim().split('\n');
    assert.equal(lines.length, 1, host.stderr);
    assert.match(lines[0], /^bridge requests are checked in the host only: /);
    assert.match(lines[0], reason);
  });
}
