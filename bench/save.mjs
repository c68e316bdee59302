// The save's build of the stamped PDF in the desktop host (WebKitGTK under Xvfb), with the
// 400-page base file and 1, 20 and 100 stamps, by two routes side by side:
//   png   the canvas's PNG export, embedded by pdf-lib (decoded and deflated again at save);
//   fast  the canvas's pixels, split and deflated in workers (what the page's save uses).
// Each case runs in a fresh host (the web process keeps memory it once used, so a second save in
// the same process would start from a higher level), started under `taskset` for each CPU set.
// Figures: ms per stamp from the start of the build to the stamped bytes (the page's own clock),
// for the fast route also the read-back check that the save runs on those bytes before its
// dialog, as a share of the build and of the save's time (build and check): the check starts
// with the build, as the page's save starts it (the renderer draws the working copy's stamped
// pages meanwhile), on the worker that holds the preview, and the time it adds once the bytes
// are built is the figure;
// and the peak resident memory of the web process above its level just before the build
// (VmRSS sampled from /proc every 10 ms). When the page's "Save PDF" runs the save, a third row
// times the real button: from the click to the save-dialog request on the bridge, which carries
// no bytes but comes only once they are complete ("click", the fast route by the page's own save).
//
//   node --import ./tests/support/polyfills.mjs bench/save.mjs [--runs N] [--counts 1,20,100]
//     [--cpus 0-7:0,1] [--routes png,fast,click]
//
// Many stamps: --counts 1000,10000 --routes fast,click --runs 1. A thousand stamps make a file of
// about 300 MB, whose save must stay within about twice that above the level; ten thousand
// would pass what one save may hold and are refused by the button before it starts (the routes
// are not run for them).
//
// The machine is shared: other work on it shows in these figures; compare the rows of one run.
import { readFileSync, readdirSync } from 'node:fs';
import os from 'node:os';
import { startXvfb, startHost, driverBinary, repoRoot } from '../tests/desktop/support/host.mjs';
import { stampHarnessScript } from '../tests/support/stamp-image-harness.mjs';
import { stampPdf, record } from '../tests/records/support.mjs';
import { median, textPdf, rssMiB, sampleMemory } from './support.mjs';
import { mostStampsAtOnce } from '../frontend/src/save.js';

const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at >= 0 ? process.argv[at + 1] : fallback;
};
const runs = Number(option('runs', 3));
const counts = option('counts', '1,20,100').split(',').map(Number);
const cpuSets = option('cpus', `0-${os.cpus().length - 1}:0,1`).split(':');
const routes = option('routes', 'png,fast,click').split(',');
const PAGES = 400;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const cpuCount = (set) => set.split(',').reduce((sum, part) => {
  const [from, to = from] = part.split('-').map(Number);
  return sum + to - from + 1;
}, 0);

// Stamp i of n on its own page, spread over the document, with values of its own.
const stampRecords = (n) => Array.from({ length: n }, (_, i) => record(1 + Math.floor((i * PAGES) / n), 40, 60 + (i % 7) * 30, 380, {
  values: { until: '2026-12-31', approver: `Approver number ${i + 1}`, authorized: '2025-06-15' },
}));

function webProcessOf(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      parents.set(Number(entry), { parent: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]), name });
    } catch { /* ended meanwhile */ }
  }
  const inTree = (pid) => {
    for (let at = pid; at > 1; at = parents.get(at)?.parent ?? 0) if (at === root) return true;
    return false;
  };
  return [...parents].find(([pid, { name }]) => name.startsWith('WebKitWebProces') && inTree(pid))?.[0];
}

async function levelBefore(pid) {
  await pause(1500);
  const samples = [];
  for (let i = 0; i < 5; i += 1) { samples.push(rssMiB(pid)); await pause(50); }
  return median(samples);
}

async function withHost(xvfb, cpus, work) {
  const host = await startHost({ xvfb, binary: 'taskset', args: ['-c', cpus, driverBinary] });
  try {
    await host.waitForEvent('load-finished');
    await host.evaluate(`for (;;) {
      if (document.getElementById('stampCanvas')?.width === 1997) return true;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }`);
    const pid = webProcessOf(host.child.pid);
    if (!pid) throw new Error('no web process of the host was found');
    return await work(host, pid);
  } finally {
    await host.stop();
  }
}

// The check's cost beside the build it follows, and as its part of the whole save (the build and
// the check: the save's time up to its dialog), which the target of 25 % is set for.
const checkShare = (checkMs, buildMs) => `${((100 * checkMs) / buildMs).toFixed(0)} % of the build, `
  + `${((100 * checkMs) / (buildMs + checkMs)).toFixed(0)} % of the save's time (target ≤ 25 %)`;

// The page's loop by one route, in a host of its own.
async function measureRoute(xvfb, cpus, harness, base64, records, route) {
  return withHost(xvfb, cpus, async (host, pid) => {
    await host.evaluate(harness);
    await host.evaluate(`await stampHarness.ready(); stampHarness.setWorkingBytes(${JSON.stringify(base64)}); return true;`);
    const before = await levelBefore(pid);
    const stop = sampleMemory(pid);
    // The page's own route is followed by the read-back that its save runs before the dialog.
    const options = { check: route === 'fast' };
    const result = await host.evaluate(`return stampHarness.timeStampedSave(${JSON.stringify(records)}, ${JSON.stringify(route)}, ${JSON.stringify(options)});`, 900000);
    return { ...result, aboveMiB: stop() - before, beforeMiB: before };
  });
}

// The real "Save PDF" of the page, with the records read from the opened file.
async function measureClick(xvfb, cpus, stampedBase64, fileName) {
  return withHost(xvfb, cpus, async (host, pid) => {
    await host.evaluate(`
      document.getElementById('startupDismiss').click();
      const bytes = Uint8Array.from(atob(${JSON.stringify(stampedBase64)}), (c) => c.charCodeAt(0));
      const files = new DataTransfer();
      files.items.add(new File([bytes], ${JSON.stringify(fileName)}, { type: 'application/pdf' }));
      const input = document.getElementById('pdf');
      input.files = files.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
      for (;;) {
        if (document.getElementById('status').textContent.startsWith('Loaded ') && document.body.dataset.state === 'ready') return true;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }`);
    const before = await levelBefore(pid);
    const seen = host.events.length;
    const stop = sampleMemory(pid);
    const clicked = await host.evaluate(`document.getElementById('save').click(); return performance.timeOrigin + performance.now();`);
    // A save of more stamps than one file may hold is refused at once, before the busy state.
    const refusal = await host.evaluate(`const status = document.getElementById('status').textContent;
      return document.body.dataset.state !== 'busy' && status.startsWith('Too many stamps') ? status : null;`);
    if (refusal) return { totalMs: Date.now() - clicked, aboveMiB: stop() - before, beforeMiB: before, refusal };
    // The page's status is read only now and then, so that reading it costs the save nothing.
    for (let polls = 0; ; polls += 1) {
      const request = host.events.slice(seen).find((event) => event.event === 'bridge-fetch' && /dialog/.test(event.uri));
      if (request) return { totalMs: Date.now() - clicked, aboveMiB: stop() - before, beforeMiB: before };
      if (polls % 1000 === 999) {
        const status = await host.evaluate(`return document.getElementById('status').textContent;`);
        if (status.startsWith('Stamping failed')) throw new Error(`the save failed: ${status}`);
      }
      await pause(2);
    }
  });
}

const harness = await stampHarnessScript();
const base = await textPdf(PAGES);
const baseBase64 = Buffer.from(base).toString('base64');
const saveInPage = readFileSync(`${repoRoot}/desktop-dist/app.js`, 'utf8').includes('Creating stamped PDF');

// -noreset: the X server outlives each case's host; without it, it resets when the last one ends.
const xvfb = await startXvfb({ args: ['-noreset'] });
const rows = [];
try {
  for (const cpus of cpuSets) {
    for (const count of counts) {
      const records = stampRecords(count);
      const stamped = saveInPage && routes.includes('click') ? Buffer.from(await stampPdf(base, records)).toString('base64') : null;
      const cases = [['png', () => measureRoute(xvfb, cpus, harness, baseBase64, records, 'png')],
        ['fast', () => measureRoute(xvfb, cpus, harness, baseBase64, records, 'fast')]];
      if (saveInPage) cases.push(['click', () => measureClick(xvfb, cpus, stamped, `base-${count}.pdf`)]);
      // Beyond what one save may hold only the button runs: it refuses such a save up front, and
      // the two routes alone would build the file regardless.
      const chosen = cases.filter(([name]) => routes.includes(name) && (name === 'click' || count <= mostStampsAtOnce(base.length)));
      // Runs of the routes take turns, so a change in the machine's load meets every route.
      const results = new Map(chosen.map(([name]) => [name, []]));
      for (let run = 0; run < runs; run += 1) {
        for (const [route, measure] of chosen) results.get(route).push(await measure());
      }
      for (const [route, list] of results) {
        const row = {
          cpus: cpuCount(cpus), count, route,
          msPerStamp: median(list.map((r) => r.totalMs / count)),
          aboveMiB: median(list.map((r) => r.aboveMiB)),
          peakAboveMiB: Math.max(...list.map((r) => r.aboveMiB)),
          beforeMiB: median(list.map((r) => r.beforeMiB)),
          phases: list[0].loopMs === undefined ? null : {
            loadMs: median(list.map((r) => r.loadMs)),
            drawMsPerStamp: median(list.map((r) => r.drawMs / count)),
            embedMsPerStamp: median(list.map((r) => r.embedMs / count)),
            saveMs: median(list.map((r) => r.saveMs)),
            checkMs: list[0].checkMs === undefined ? null : median(list.map((r) => r.checkMs)),
          },
          bytes: list[0].bytes,
          refusal: list[0].refusal,
          runs: list.map((r) => Math.round(r.totalMs)),
        };
        row.loadAverage = os.loadavg()[0];
        rows.push(row);
        if (row.refusal) {
          console.log(`${String(row.cpus).padStart(2)} CPUs ${String(count).padStart(5)} stamps  ${route.padEnd(22)} refused after ${Math.round(row.msPerStamp * count)} ms,`
            + ` +${Math.round(row.aboveMiB)} MiB: "${row.refusal}"`);
          continue;
        }
        console.log(`${String(row.cpus).padStart(2)} CPUs ${String(count).padStart(5)} stamps  ${route.padEnd(22)}`
          + ` ${row.msPerStamp.toFixed(1).padStart(7)} ms/stamp  +${Math.round(row.aboveMiB)} MiB (worst +${Math.round(row.peakAboveMiB)}, level ${Math.round(row.beforeMiB)} MiB, machine load ${row.loadAverage.toFixed(0)})`
          + (row.phases ? `\n        [load ${Math.round(row.phases.loadMs)} ms, draw ${row.phases.drawMsPerStamp.toFixed(1)}, embed ${row.phases.embedMsPerStamp.toFixed(1)} ms/stamp, save ${Math.round(row.phases.saveMs)} ms]` : '')
          + (row.phases?.checkMs != null ? `\n        read-back check ${Math.round(row.phases.checkMs)} ms: ${checkShare(row.phases.checkMs, row.msPerStamp * count)}` : ''));
      }
      const png = rows.find((row) => row.cpus === cpuCount(cpus) && row.count === count && row.route === 'png');
      const fast = rows.find((row) => row.cpus === cpuCount(cpus) && row.count === count && row.route === 'fast');
      // A save may hold about twice the file it writes above the page's level: the figure beside
      // the memory rows of this count.
      if (fast?.bytes) {
        const mib = (bytes) => Math.round(bytes / 2 ** 20);
        console.log(`        bound: twice the ${mib(fast.bytes)} MiB file, +${mib(2 * fast.bytes)} MiB above the level`);
      }
      if (png && fast) {
        console.log(`        fast against png: ${(png.msPerStamp / fast.msPerStamp).toFixed(1)}× faster, ${(png.aboveMiB / fast.aboveMiB).toFixed(1)}× less memory above the level`);
      }
    }
  }
} finally {
  await xvfb.stop();
}
console.log(`save benchmark: median of ${runs} runs, ${PAGES}-page base file; targets at 100 stamps: ≤ 40 ms/stamp, ≤ 250 MiB above the level before the save`);
if (!saveInPage) console.log('(the page has no save yet: the button was not timed)');
console.log(JSON.stringify({ runs, rows }));
