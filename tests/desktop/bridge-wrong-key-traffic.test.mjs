// Large requests with a wrong key, on the message channel and over the bridge scheme, cost the
// host no more than their delivery: each is refused at once, the host keeps answering meanwhile,
// and its memory comes back to where it was. How long the main loop is held is bench/wrong-key.mjs's
// figure; the memory bounds here only catch a host that reads such a request whole or keeps it.
// The web process's filter refuses such a request before it is sent, so its body never reaches
// the host's process at all.
import test from 'node:test';
import assert from 'node:assert/strict';
import { startHost } from './support/host.mjs';
import { prepareWrongKeyMessage, sendWithWrongKey, wrongKey } from './support/wrong-key-traffic.mjs';

const MiB = 1024;  // the figures are in KiB

for (const route of ['channel', 'scheme']) {
  test(`wrong-key requests of 100 MB over the ${route} are refused at once and let go`, { timeout: 600000 }, async (t) => {
    const host = await startHost();
    t.after(() => host.stop());
    await host.waitForEvent('load-finished', 180000);
    await prepareWrongKeyMessage(host, route, 100);
    const run = await sendWithWrongKey(host, route, 3);

    assert.deepEqual(run.outcomes, ['refused', 'refused', 'refused']);
    // The page's right-key calls were answered all the while.
    assert.ok(run.probes.length >= 3, `${run.probes.length} right-key calls`);
    assert.ok(run.pings.length > 0, 'the main loop answered meanwhile');
    // Nothing of the requests stays, and none was read whole on the way.
    assert.ok(run.after - run.before < 32 * MiB, `${(run.after - run.before) / MiB} MiB more after than before`);
    assert.ok(run.peak - run.before < 48 * MiB, `a peak of ${(run.peak - run.before) / MiB} MiB above the level before`);
    assert.ok(!host.stderr.includes(wrongKey));
  });
}
