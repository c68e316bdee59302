// Page tests in real headless Chromium against the real loopback server.
//
//   const app = await openApp({ width: 1360, height: 900 });
//   ... drive app.page ...
//   await app.close();   // throws if the page raised an error, logged a console error
//                        // or broke the security policy; clear app.errors first to expect one
//
// The server (build/host/velm-loopback-server, serving the embedded build of desktop-dist/)
// starts once per test process; VELM_LOOPBACK_SERVER names another binary. Each openApp
// launches its own browser with a fresh profile, so tests share no storage or cache.
// Run `make build` first: the server serves what the build embedded.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export * from './pdf-fixtures.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const serverBinary = process.env.VELM_LOOPBACK_SERVER
  ?? path.join(repoRoot, 'build', 'host', 'velm-loopback-server');

const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Reports policy violations as console errors, so one listener collects every kind of fault.
const violationReporter = () => {
  document.addEventListener('securitypolicyviolation', (event) => {
    console.error(`security policy violation: ${event.violatedDirective} blocked ${event.blockedURI || 'inline'}`);
  });
};

let serverStart = null;

export function fixturePath(name) {
  return path.join(repoRoot, 'tests', 'fixtures', name);
}

// Base URL of the shared loopback server, ending with "/".
export function loopbackServer() {
  serverStart ??= new Promise((resolve, reject) => {
    const child = spawn(serverBinary, ['--port', '0'], { stdio: ['pipe', 'pipe', 'inherit'] });
    let output = '';
    child.once('error', (error) => reject(new Error(`cannot start ${serverBinary} (run make build first): ${error.message}`)));
    child.once('exit', (code, signal) => reject(new Error(`${serverBinary} ended before listening (${signal ?? code})`)));
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const match = /^listening on (http:\/\/127\.0\.0\.1:\d+\/)\n/.exec(output);
      if (!match) return;
      // The server ends when its stdin closes, that is when this process exits;
      // once it listens, its pipes must not keep this process alive.
      child.unref();
      child.stdin.unref();
      child.stdout.unref();
      resolve(match[1]);
    });
    process.once('exit', () => child.kill());
  });
  return serverStart;
}

export async function openApp({ width = 1360, height = 900 } = {}) {
  const baseUrl = await loopbackServer();
  const profile = await mkdtemp(path.join(tmpdir(), 'velm-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumArgs,
    viewport: { width, height },
  });
  const errors = [];
  const watch = (page) => {
    page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(`console error: ${message.text()}`);
    });
  };
  await context.addInitScript(violationReporter);
  context.pages().forEach(watch);
  context.on('page', watch);
  const page = context.pages()[0] ?? await context.newPage();
  await page.goto(new URL('index.html', baseUrl).href, { waitUntil: 'load' });

  const close = async () => {
    await context.close();
    await rm(profile, { recursive: true, force: true });
    if (errors.length > 0) throw new Error(`the page reported errors:\n${errors.join('\n')}`);
  };
  return { page, context, baseUrl, errors, close };
}

// The start-up greets the user with a modal dialog; tests of the page behind it close it
// the way a user would.
export async function dismissStartupDialog(page) {
  if (await page.locator('#openDialog').evaluate((dialog) => dialog.open)) {
    await page.click('#startupDismiss');
  }
}
