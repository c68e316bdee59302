// One writeFile of 20 MB and of 100 MB from the page in the real host (WebKitGTK under Xvfb,
// through velm-inkwarden-testdriver), against dd writing as many bytes with fsync in the same run.
// Reports the time from the page's call to its answer, the rate, and the host UI process's peak
// resident memory above its level before the call. Reference figures from the same run: dd, and
// a write to a path the dialog never returned (the body crosses to the host, which answers before
// reading it), which shows what the transfer into the host costs before any of our own work.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startHost, onDisplay } from '../tests/desktop/support/host.mjs';
import { median } from './support.mjs';

const sizes = [20, 100];  // MB (10^6 bytes)
const rounds = Number(process.env.VELM_BENCH_ROUNDS ?? 5);
const targetRate = 60;    // MB/s for 100 MB
const targetPeak = 64;    // MiB above the level before

const folder = mkdtempSync(path.join(tmpdir(), 'velm-bench-write-'));
const home = mkdtempSync(path.join(tmpdir(), 'velm-bench-home-'));
const target = path.join(folder, 'stamped.pdf');

const xdotool = (host, ...args) => onDisplay(host.display, 'xdotool', args);

// The UI process's resident memory in KiB, and its peak since the last reset.
const memoryOf = (pid) => {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+) kB`).exec(status)[1]);
  return { rss: field('VmRSS'), peak: field('VmHWM') };
};
const resetPeak = (pid) => writeFileSync(`/proc/${pid}/clear_refs`, '5');

// The path becomes writable the way a user makes it so: typed into the save dialog.
async function allowThroughDialog(host) {
  const answer = host.evaluate(`return await window.__VELM_BRIDGE__.invoke('plugin:dialog|save',
    { options: { title: 'Save stamped PDF', defaultPath: 'scan.pdf', filters: [{ name: 'PDF document', extensions: ['pdf'] }] } });`);
  const id = (await xdotool(host, 'search', '--sync', '--onlyvisible', '--name', '^Save stamped PDF$')).toString().trim().split('\n')[0];
  await xdotool(host, 'windowfocus', '--sync', id);
  await xdotool(host, 'key', 'ctrl+a');
  await xdotool(host, 'type', '--delay', '15', target);
  await xdotool(host, 'key', 'Return');
  const chosen = await answer;
  if (chosen !== target) throw new Error(`the dialog answered ${JSON.stringify(chosen)}`);
}

// One call from the page, timed there; the bytes were made beforehand.
async function timedWrite(host, pathText) {
  const pid = host.child.pid;
  resetPeak(pid);
  const before = memoryOf(pid).rss;
  const outcome = await host.evaluate(`
    const started = performance.now();
    try {
      await window.__VELM_BRIDGE__.invoke('plugin:fs|write_file', window.benchBytes,
        { headers: { path: encodeURIComponent(${JSON.stringify(pathText)}), options: 'undefined' } });
      return { ms: performance.now() - started, ok: true };
    } catch (error) {
      return { ms: performance.now() - started, ok: false, error: String(error) };
    }`);
  return { ...outcome, peakMiB: (memoryOf(pid).peak - before) / 1024 };
}

function ddWrite(megabytes) {
  const file = path.join(folder, 'dd.bin');
  const started = process.hrtime.bigint();
  const run = spawnSync('dd', ['if=/dev/zero', `of=${file}`, 'bs=1000000', `count=${megabytes}`, 'conv=fsync'], { stdio: 'ignore' });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  rmSync(file, { force: true });
  if (run.status !== 0) throw new Error('dd failed');
  return ms;
}

const fixed = (value, digits = 0) => value.toFixed(digits);

const host = await startHost({
  env: { HOME: home, XDG_CACHE_HOME: `${home}/cache`, XDG_DATA_HOME: `${home}/data`, XDG_CONFIG_HOME: `${home}/config` },
});
try {
  await host.waitForEvent('load-finished', 180000);
  await allowThroughDialog(host);
  console.log(`writeFile in the host (WebKitGTK), median of ${rounds}; the machine is shared with other work, so`);
  console.log('compare figures of one run with each other (ratios), not across runs.');
  for (const megabytes of sizes) {
    const bytes = megabytes * 1e6;
    await host.evaluate(`
      window.benchBytes = new Uint8Array(${bytes});
      for (let i = 0; i < window.benchBytes.length; i += 4096) window.benchBytes[i] = i & 255;
      return null;`);
    const writes = [];
    const refused = [];
    const dd = [];
    for (let round = 0; round < rounds; round += 1) {
      const written = await timedWrite(host, target);
      if (!written.ok) throw new Error(`the write failed: ${written.error}`);
      if (statSync(target).size !== bytes) throw new Error('the written file has the wrong size');
      writes.push(written);
      const other = await timedWrite(host, path.join(folder, 'never-chosen.pdf'));
      if (other.ok) throw new Error('a path the dialog never returned was written');
      refused.push(other);
      dd.push(ddWrite(megabytes));
    }
    const ms = median(writes.map((w) => w.ms));
    const rate = megabytes / (ms / 1000);
    const peak = median(writes.map((w) => w.peakMiB));
    const refusedMs = median(refused.map((w) => w.ms));
    const refusedPeak = median(refused.map((w) => w.peakMiB));
    const ddMs = median(dd);
    const verdict = megabytes === 100
      ? ` (targets: >= ${targetRate} MB/s ${rate >= targetRate ? 'met' : 'missed'}, <= +${targetPeak} MiB ${peak <= targetPeak ? 'met' : 'missed'})`
      : '';
    console.log(`${megabytes} MB: writeFile ${fixed(ms)} ms = ${fixed(rate, 1)} MB/s, UI process peak +${fixed(peak)} MiB${verdict}`);
    console.log(`  dd with fsync ${fixed(ddMs)} ms (writeFile ${fixed(ms / ddMs, 1)}x dd)`);
    console.log(`  the same body refused before it is read: ${fixed(refusedMs)} ms, UI process peak +${fixed(refusedPeak)} MiB`);
  }
} finally {
  await host.stop();
  rmSync(folder, { recursive: true, force: true });
  rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}
