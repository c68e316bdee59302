// Bundles the page into desktop-dist/ together with the renderer's worker and data folders.
// The output is staged in a temporary folder and then synchronised: files whose bytes did not
// change keep their timestamps, so the host's asset table is only rebuilt when something changed,
// and a reader of desktop-dist/ never sees it half-deleted.
import { build } from 'esbuild';
import { cp, mkdir, rm, copyFile, readdir, readFile, writeFile, mkdtemp, rename, stat } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import os from 'node:os';
import path from 'node:path';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const out = path.join(root, 'desktop-dist');
const pdfjs = path.join(root, 'node_modules', 'pdfjs-dist');
const pdflib = path.join(root, 'node_modules', 'pdf-lib');

const stage = await mkdtemp(path.join(os.tmpdir(), 'velm-dist-'));
try {
  await build({
    entryPoints: [path.join(root, 'frontend', 'src', 'main.js')],
    outfile: path.join(stage, 'app.js'),
    bundle: true,
    format: 'esm',
    platform: 'browser',
    target: ['es2022'],
    minify: true,
    // pdf-lib and PDF.js name their classes in the messages they throw, which reach the
    // status line; minified names would turn "PDFDict" into "t".
    keepNames: true,
    legalComments: 'none',
    logLevel: 'warning',
  });

  await copyFile(path.join(root, 'frontend', 'index.html'), path.join(stage, 'index.html'));
  await copyFile(path.join(root, 'frontend', 'style.css'), path.join(stage, 'style.css'));
  await copyFile(path.join(root, 'frontend', 'startup.js'), path.join(stage, 'startup.js'));
  await cp(path.join(root, 'frontend', 'assets'), path.join(stage, 'assets'), { recursive: true });

  await copyFile(path.join(pdfjs, 'build', 'pdf.worker.min.mjs'), path.join(stage, 'pdf.worker.min.mjs'));
  for (const dir of ['cmaps', 'standard_fonts', 'wasm']) {
    await cp(path.join(pdfjs, dir), path.join(stage, dir), { recursive: true });
  }
  await copyFile(path.join(pdfjs, 'LICENSE'), path.join(stage, 'PDFJS-LICENSE'));
  await copyFile(path.join(pdflib, 'LICENSE.md'), path.join(stage, 'PDF-LIB-LICENSE'));

  await synchronise(stage, out);
} finally {
  await rm(stage, { recursive: true, force: true });
}

async function listFiles(dir, prefix = '') {
  let entries;
  try {
    entries = await readdir(dir, { withFileTypes: true });
  } catch (error) {
    if (error.code === 'ENOENT') return [];
    throw error;
  }
  const files = [];
  for (const entry of entries) {
    const rel = path.join(prefix, entry.name);
    if (entry.isDirectory()) files.push(...(await listFiles(path.join(dir, entry.name), rel)));
    else files.push(rel);
  }
  return files;
}

async function sameBytes(a, b) {
  try {
    const [sa, sb] = await Promise.all([stat(a), stat(b)]);
    if (sa.size !== sb.size) return false;
    const [ba, bb] = await Promise.all([readFile(a), readFile(b)]);
    return ba.equals(bb);
  } catch {
    return false;
  }
}

async function synchronise(from, to) {
  const wanted = await listFiles(from);
  const keep = new Set(wanted);
  for (const rel of wanted) {
    const target = path.join(to, rel);
    if (await sameBytes(path.join(from, rel), target)) continue;
    await mkdir(path.dirname(target), { recursive: true });
    // Write beside the target and rename, so the file is never seen half-written.
    const temp = `${target}.tmp-${process.pid}`;
    await writeFile(temp, await readFile(path.join(from, rel)));
    await rename(temp, target);
  }
  for (const rel of await listFiles(to)) {
    if (!keep.has(rel)) await rm(path.join(to, rel), { force: true });
  }
}
