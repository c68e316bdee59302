// Wrong-key bridge traffic against the real host (WebKitGTK under Xvfb, through
// velm-inkwarden-testdriver): four messages of 100 MB with a wrong key on the message channel,
// then four bodies of 100 MB with a wrong key over the bridge scheme, while the page makes
// right-key calls all the while. Reports those calls' times beside the same calls' times with
// nothing else going on (the reference, same run), and the host UI process's resident memory
// before, at its peak and a few seconds after. VELM_HOST_BUILD names another build folder (an
// older build, to compare).
import { startHost } from '../tests/desktop/support/host.mjs';
import { idleProbes, prepareWrongKeyMessage, sendWithWrongKey } from '../tests/desktop/support/wrong-key-traffic.mjs';
import { median } from './support.mjs';

const megabytes = Number(process.env.VELM_BENCH_MEGABYTES ?? 100);
const count = Number(process.env.VELM_BENCH_ROUNDS ?? 4);
const targetMs = 100;  // a right-key call meanwhile

const fixed = (value, digits = 0) => value.toFixed(digits);
const mib = (kib) => fixed(kib / 1024);

const host = await startHost();
try {
  await host.waitForEvent('load-finished', 180000);
  await idleProbes(host, 5);  // warm
  const reference = await idleProbes(host);
  console.log(`right-key call with nothing else going on: median ${fixed(median(reference), 1)} ms, ` +
    `max ${fixed(Math.max(...reference), 1)} ms (${reference.length} calls)`);
  for (const route of ['channel', 'scheme']) {
    await prepareWrongKeyMessage(host, route, megabytes);
    const run = await sendWithWrongKey(host, route, count);
    const worst = Math.max(...run.probes);
    console.log(`${count} x ${megabytes} MB with a wrong key over the ${route === 'channel' ? 'message channel' : 'bridge scheme'}:`);
    console.log(`  right-key calls from the page meanwhile: median ${fixed(median(run.probes), 1)} ms, max ${fixed(worst, 1)} ms ` +
      `(${run.probes.length} calls; target: each within ${targetMs} ms, ${worst <= targetMs ? 'met' : 'missed'})`);
    console.log(`  the host's main loop answering the driver meanwhile: median ${fixed(median(run.pings), 1)} ms, ` +
      `max ${fixed(Math.max(...run.pings), 1)} ms (${run.pings.length} pings)`);
    console.log(`  UI process: ${mib(run.before)} MiB before, peak ${mib(run.peak)} MiB, ${mib(run.after)} MiB after ` +
      `(+${mib(run.after - run.before)} MiB kept); the page saw: ${run.outcomes.join(', ')}`);
    await host.evaluate('window.wrongKeyMessage = null; return null;');
  }
} finally {
  await host.stop();
}
