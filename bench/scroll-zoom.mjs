// Smoothness of the preview in the desktop host (WebKitGTK) under the host's rendering settings:
// a 400-page PDF opened, shown at 150 %, its page scrolled by 12 px every animation frame for
// 120 frames, then the zoom switched through every choice, and the next page shown. Prints the
// frame intervals while scrolling (median, 95th percentile, longest), the time from a zoom
// change to the second frame after it, and the time of a page change. With --variants the host
// also runs with WebKit's and GTK's own rendering variables set, each variant in the same rounds.
// Run after `make build`: node --import ./tests/support/polyfills.mjs bench/scroll-zoom.mjs [--runs N] [--variants]
import { startXvfb, startHost } from '../tests/desktop/support/host.mjs';
import { median, textPdf } from './support.mjs';

const argument = (name) => process.argv[process.argv.indexOf(name) + 1];
const runs = Number(process.argv.includes('--runs') ? argument('--runs') : 3) || 3;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const pdf = Buffer.from(await textPdf(400)).toString('base64');

const variants = {
  'the host as built': {},
  ...(process.argv.includes('--variants') ? {
    "WebKit's and GTK's defaults (compositing, GL in GTK)": { WEBKIT_DISABLE_COMPOSITING_MODE: '0', GDK_GL: '' },
  } : {}),
};

const SCRIPT = `
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const bytes = Uint8Array.fromBase64 ? Uint8Array.fromBase64(PDF) : Uint8Array.from(atob(PDF), (c) => c.charCodeAt(0));
  document.getElementById('startupDismiss').click();
  const input = document.getElementById('pdf');
  const chosen = new DataTransfer();
  chosen.items.add(new File([bytes], 'long.pdf', { type: 'application/pdf' }));
  input.files = chosen.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  const status = document.getElementById('status');
  while (!status.textContent.startsWith('Loaded ')) await new Promise((resolve) => setTimeout(resolve, 20));
  const zoom = document.getElementById('zoom');
  const area = document.getElementById('viewport');
  zoom.value = '150';
  zoom.dispatchEvent(new Event('change'));
  await frame(); await frame();
  const intervals = [];
  let last = await frame();
  for (let i = 0; i < 120; i += 1) {
    area.scrollTop += 12;
    const now = await frame();
    intervals.push(now - last);
    last = now;
  }
  const zooms = [];
  for (const value of ['fit', '65', '80', '100', '125', '150']) {
    const start = performance.now();
    zoom.value = value;
    zoom.dispatchEvent(new Event('change'));
    await frame(); await frame();
    zooms.push(performance.now() - start);
  }
  const pageStart = performance.now();
  document.getElementById('next').click();
  while (document.getElementById('pages').textContent !== '2 / 400') await frame();
  await frame();
  return { intervals, zooms, page: performance.now() - pageStart };`;

const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

// -noreset: the server must not reset between the hosts that come and go on it.
const xvfb = await startXvfb({ args: ['-noreset'] });
const results = Object.fromEntries(Object.keys(variants).map((name) => [name, []]));
try {
  for (let round = 0; round < runs; round += 1) {
    for (const [name, env] of Object.entries(variants)) {
      const host = await startHost({ xvfb, env });
      try {
        await host.waitForEvent('load-finished');
        await pause(1000);
        results[name].push(await host.evaluate(`const PDF = ${JSON.stringify(pdf)};\n${SCRIPT}`));
      } finally {
        await host.stop();
      }
    }
  }
} finally {
  await xvfb.stop();
}

console.log(`preview smoothness in the desktop host, ${runs} rounds (the machine is shared: compare variants of the same run)`);
for (const [name, list] of Object.entries(results)) {
  const intervals = list.flatMap((r) => r.intervals);
  const zooms = list.flatMap((r) => r.zooms);
  console.log(`  ${name.padEnd(24)} scroll frame median ${median(intervals).toFixed(1)} ms, p95 ${percentile(intervals, 0.95).toFixed(1)} ms, `
    + `longest ${Math.max(...intervals).toFixed(1)} ms; zoom change to 2nd frame median ${median(zooms).toFixed(1)} ms, `
    + `longest ${Math.max(...zooms).toFixed(1)} ms; next page ${median(list.map((r) => r.page)).toFixed(1)} ms`);
}
