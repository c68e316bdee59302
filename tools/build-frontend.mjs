// Bundles the page into desktop-dist/ together with the renderer's worker and data folders.
import { build } from 'esbuild';
import { cp, mkdir, rm, copyFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const out = path.join(root, 'desktop-dist');
const pdfjs = path.join(root, 'node_modules', 'pdfjs-dist');
const pdflib = path.join(root, 'node_modules', 'pdf-lib');

await rm(out, { recursive: true, force: true });
await mkdir(out, { recursive: true });

await build({
  entryPoints: [path.join(root, 'frontend', 'src', 'main.js')],
  outfile: path.join(out, 'app.js'),
  bundle: true,
  format: 'esm',
  platform: 'browser',
  target: ['es2022'],
  minify: true,
  legalComments: 'none',
  logLevel: 'warning',
});

await copyFile(path.join(root, 'frontend', 'index.html'), path.join(out, 'index.html'));
await copyFile(path.join(root, 'frontend', 'style.css'), path.join(out, 'style.css'));
await cp(path.join(root, 'frontend', 'assets'), path.join(out, 'assets'), { recursive: true });

await copyFile(path.join(pdfjs, 'build', 'pdf.worker.min.mjs'), path.join(out, 'pdf.worker.min.mjs'));
for (const dir of ['cmaps', 'standard_fonts', 'wasm']) {
  await cp(path.join(pdfjs, dir), path.join(out, dir), { recursive: true });
}
await copyFile(path.join(pdfjs, 'LICENSE'), path.join(out, 'PDFJS-LICENSE'));
await copyFile(path.join(pdflib, 'LICENSE.md'), path.join(out, 'PDF-LIB-LICENSE'));
