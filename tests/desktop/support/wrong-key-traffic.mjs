// Sends large bridge requests with a wrong key from the page in the real host, on the message
// channel or over the bridge scheme, while the page keeps making right-key calls; measures how
// long those calls take meanwhile and what the host's UI process holds before, during and after.
// The desktop test and the benchmark (bench/wrong-key.mjs) share it.
import { readFileSync, writeFileSync } from 'node:fs';

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const wrongKey = 'wRoNgKeY0123456789ab';
const noteOf = 'ignored: its invoke key does not match';

// Resident memory of a process in KiB, and its peak since the last reset.
export function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+) kB`).exec(status)[1]);
  return { rss: field('VmRSS'), peak: field('VmHWM') };
}
const resetPeak = (pid) => writeFileSync(`/proc/${pid}/clear_refs`, '5');

// Makes the page's message of `megabytes` (10^6 bytes) for `route` ('channel' or 'scheme') once:
// on the channel a JSON text whose payload is a list of byte values, as the channel carries a
// file; over the scheme a body of raw bytes.
export async function prepareWrongKeyMessage(host, route, megabytes) {
  await host.evaluate(`
    const size = ${megabytes * 1e6};
    if (${JSON.stringify(route)} === 'channel') {
      const head = JSON.stringify({ command: 'plugin:fs|write_file', key: ${JSON.stringify(wrongKey)}, headers: [] });
      const chunk = '137,80,68,70,'.repeat(65536);  // 851,968 characters
      const parts = [];
      let length = head.length + 12;
      while (length + chunk.length < size) { parts.push(chunk); length += chunk.length; }
      window.wrongKeyMessage = head.slice(0, -1) + ',"payload":[' + parts.join('') + '0]}';
    } else {
      window.wrongKeyMessage = new Uint8Array(size);
    }
    return null;`);
}

// The right-key call that the page makes meanwhile, timed in the page.
const probeCall = `
  const started = performance.now();
  const name = await window.__VELM_BRIDGE__.invoke('plugin:app|name', {});
  if (name !== 'VELM Inkwarden') throw new Error('unexpected answer ' + name);
  return performance.now() - started;`;

// Right-key calls one after another while nothing else goes on: the reference.
export async function idleProbes(host, count = 20) {
  const times = [];
  for (let i = 0; i < count; i += 1) times.push(await host.evaluate(probeCall));
  return times;
}

// Sends the prepared message `count` times with the wrong key, one after another, each once the
// host has noted the one before; right-key calls go on all the while. Resolves with the calls'
// times (ms), how each wrong-key request settled in the page ('refused' or 'pending' after the
// wait), and the UI process's resident memory (KiB) before, at its peak and `settleMs` after.
export async function sendWithWrongKey(host, route, count, { settleMs = 3000, limitMs = 120000 } = {}) {
  const pid = host.child.pid;
  const before = memoryOf(pid).rss;
  resetPeak(pid);
  const notes = () => host.stderr.split(noteOf).length - 1;
  const notedBefore = notes();
  const probes = [];
  const pings = [];
  let sending = true;
  const probing = (async () => {
    while (sending) probes.push(await host.evaluate(probeCall));
  })();
  // The host's main loop on its own, answering the test driver without the page.
  const pinging = (async () => {
    while (sending) {
      pings.push(await host.ping());
      await pause(10);
    }
  })();
  const outcomes = [];
  try {
    for (let sent = 0; sent < count; sent += 1) {
      await host.evaluate(`
        window.wrongKeyOutcome = 'pending';
        const settled = (promise) => promise.then(() => { window.wrongKeyOutcome = 'answered'; },
          () => { window.wrongKeyOutcome = 'refused'; });
        if (${JSON.stringify(route)} === 'channel') {
          settled(window.webkit.messageHandlers.velmBridge.postMessage(window.wrongKeyMessage));
        } else {
          settled(fetch('velm-ipc://localhost/' + encodeURIComponent('plugin:fs|write_file'), {
            method: 'POST', body: window.wrongKeyMessage,
            headers: { 'Content-Type': 'application/octet-stream', 'Velm-Invoke-Key': ${JSON.stringify(wrongKey)},
              path: encodeURIComponent('/tmp/velm-wrong-key.pdf'), options: 'undefined' },
          }));
        }
        return null;`);
      const deadline = Date.now() + limitMs;
      while (notes() < notedBefore + sent + 1) {
        if (Date.now() > deadline) throw new Error(`the host did not note wrong-key request ${sent + 1} within ${limitMs / 1000} s`);
        await pause(20);
      }
      // A refusal reaches the page a moment after the host's note.
      for (let waited = 0; waited < 1000 && (await host.evaluate('return window.wrongKeyOutcome;')) === 'pending'; waited += 50) await pause(50);
      outcomes.push(await host.evaluate('return window.wrongKeyOutcome;'));
    }
    await pause(500);
  } finally {
    sending = false;
    await probing;
    await pinging;
  }
  const peak = memoryOf(pid).peak;
  await pause(settleMs);
  return { probes, pings, outcomes, before, peak, after: memoryOf(pid).rss };
}
