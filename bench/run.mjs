// Runs every benchmark in turn (`make bench`); each prints its own figures.
// One benchmark alone: the command in its row below.
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const node = [process.execPath, '--import', './tests/support/polyfills.mjs'];

const benchmarks = [
  ['stamp records in a 400-page PDF', [...node, 'bench/records.mjs']],
  ['serving the embedded assets', ['build/host/bench/serving/velm-bench-serving']],
  ['opening a 400-page PDF in the desktop host and in chromium', [...node, 'bench/page-open.mjs']],
  ['stamp artwork and stamp rebuild in the page', [...node, 'bench/page-stamps.mjs']],
  ['main-thread work per keystroke in a stamp field in the desktop host', [...node, 'bench/typing.mjs']],
  ['preview scrolling and zooming in the desktop host', [...node, 'bench/scroll-zoom.mjs']],
  ['start-up of the editor against a bare window and chromium --app', [...node, 'bench/startup/run.mjs']],
  ['saving 1, 20 and 100 stamps in the host, PNG route against pixel route', [...node, 'bench/save.mjs']],
  ['one writeFile of 20 and 100 MB in the host against dd', [...node, 'bench/bridge-write.mjs']],
  ['wrong-key requests of 100 MB on both bridge routes, right-key calls meanwhile', [...node, 'bench/wrong-key.mjs']],
  ['opening 1,000 and 10,000 stamp records on one page, host and chromium', [...node, 'bench/many-stamps.mjs']],
  ['opening decompression bombs and broken page trees, host and chromium', [...node, 'bench/hostile-files.mjs']],
];

let failed = 0;
for (const [title, [command, ...args]] of benchmarks) {
  console.log(`\n== ${title}: ${[command, ...args].join(' ')}`);
  const run = spawnSync(command, args, { cwd: root, stdio: 'inherit' });
  if (run.status !== 0) {
    failed += 1;
    console.log(`(ended with ${run.error?.message ?? run.signal ?? run.status})`);
  }
}
process.exit(failed === 0 ? 0 : 1);
