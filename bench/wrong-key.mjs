// Wrong-key bridge traffic against the real host (WebKitGTK under Xvfb, through
// velm-inkwarden-testdriver): four messages of 100 MB with a wrong key on the message channel,
// then four bodies of 100 MB with a wrong key over the bridge scheme, while the page makes
// right-key calls all the while. Reports those calls' times beside the same calls' times with
// nothing else going on (the reference, same run), how long the host's main loop took to answer
// meanwhile, and the host UI process's resident memory before, at its peak and a few seconds
// after. The same traffic then runs against a copy of the driver without the web process's filter
// of bridge requests beside it (the host as it was before that filter). VELM_HOST_BUILD names
// another build folder (an older build, to compare).
import { chmodSync, copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { driverBinary, startHost } from '../tests/desktop/support/host.mjs';
import { idleProbes, prepareWrongKeyMessage, sendWithWrongKey } from '../tests/desktop/support/wrong-key-traffic.mjs';
import { median } from './support.mjs';

const megabytes = Number(process.env.VELM_BENCH_MEGABYTES ?? 100);
const count = Number(process.env.VELM_BENCH_ROUNDS ?? 4);
const targetMs = 100;  // a right-key call meanwhile

const fixed = (value, digits = 0) => value.toFixed(digits);
const mib = (kib) => fixed(kib / 1024);

async function measure(label, binary) {
  console.log(`${label}:`);
  const host = await startHost({ binary });
  try {
    await host.waitForEvent('load-finished', 180000);
    await idleProbes(host, 5);  // warm
    const reference = await idleProbes(host);
    console.log(`  right-key call with nothing else going on: median ${fixed(median(reference), 1)} ms, ` +
      `max ${fixed(Math.max(...reference), 1)} ms (${reference.length} calls)`);
    for (const route of ['channel', 'scheme']) {
      await prepareWrongKeyMessage(host, route, megabytes);
      const run = await sendWithWrongKey(host, route, count);
      const worst = Math.max(...run.pings);
      console.log(`  ${count} x ${megabytes} MB with a wrong key over the ${route === 'channel' ? 'message channel' : 'bridge scheme'}:`);
      console.log(`    the host's main loop answering the driver meanwhile: median ${fixed(median(run.pings), 1)} ms, ` +
        `max ${fixed(worst, 1)} ms (${run.pings.length} pings; target: each within ${targetMs} ms, ${worst <= targetMs ? 'met' : 'missed'})`);
      // These wait for the page's own thread too, which the page's own posting of each message holds.
      console.log(`    right-key calls from the page meanwhile: median ${fixed(median(run.probes), 1)} ms, ` +
        `max ${fixed(Math.max(...run.probes), 1)} ms (${run.probes.length} calls)`);
      console.log(`    UI process: ${mib(run.before)} MiB before, peak ${mib(run.peak)} MiB, ${mib(run.after)} MiB after ` +
        `(+${mib(run.after - run.before)} MiB kept); the page saw: ${run.outcomes.join(', ')}`);
      await host.evaluate('window.wrongKeyMessage = null; return null;');
    }
  } finally {
    await host.stop();
  }
}

await measure('with the web process\'s filter of bridge requests', driverBinary);
// A copy of the driver in a folder of its own finds no filter beside it.
const bare = mkdtempSync(path.join(tmpdir(), 'velm-bench-no-filter-'));
try {
  const binary = path.join(bare, path.basename(driverBinary));
  copyFileSync(driverBinary, binary);
  chmodSync(binary, 0o755);
  await measure('without it (the host checks every key alone)', binary);
} finally {
  rmSync(bare, { recursive: true, force: true });
}
