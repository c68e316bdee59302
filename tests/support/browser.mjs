// Page tests in real headless Chromium against the real loopback server.
//
//   const app = await openApp({ width: 1360, height: 900 });
//   ... drive app.page ...
//   await app.close();   // throws if the page raised an error, logged a console error
//                        // or broke the security policy; clear app.errors first to expect one
//
// With `load: false` the page stays blank, so that a test can first set what the page must meet
// from its first load (routes, init scripts, the clock) and then load it with page.goto(app.url).
//
// The server (build/host/velm-loopback-server, serving the embedded build of desktop-dist/)
// starts once per test process; VELM_LOOPBACK_SERVER names another binary. One browser serves
// the whole test process (or every process run by tests/support/browser-server.mjs) and each
// openApp gets a fresh context of it, so tests share no storage or cache; the process lets go of
// the browser once no context has been open for a moment.
// Run `make build` first: the server serves what the build embedded.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumLaunchOptions } from './chromium.mjs';

export * from './pdf-fixtures.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const serverBinary = process.env.VELM_LOOPBACK_SERVER
  ?? path.join(repoRoot, 'build', 'host', 'velm-loopback-server');

// Reports policy violations as console errors, so one listener collects every kind of fault.
const violationReporter = () => {
  document.addEventListener('securitypolicyviolation', (event) => {
    console.error(`security policy violation: ${event.violatedDirective} blocked ${event.blockedURI || 'inline'}`);
  });
};

let serverStart = null;
let serverErrors = '';
let browserLaunch = null;
let openContexts = 0;
let idleTimer = null;

// Launching Chromium costs far more than a context, so the tests of one process share it, or of
// all processes where tests/support/browser-server.mjs runs one for them.
function sharedBrowser() {
  clearTimeout(idleTimer);
  if (!browserLaunch) {
    const endpoints = process.env.VELM_BROWSER_ENDPOINTS?.split(' ').filter(Boolean) ?? [];
    const endpoint = endpoints[process.pid % endpoints.length];
    const launch = endpoint ? chromium.connect(endpoint) : chromiumLaunchOptions().then((options) => chromium.launch(options));
    browserLaunch = launch;
    launch.then((browser) => browser.on('disconnected', () => {
      if (browserLaunch === launch) browserLaunch = null;
    }), () => {
      if (browserLaunch === launch) browserLaunch = null;
    });
  }
  return browserLaunch;
}

// The browser's pipe keeps the process alive, so it ends when the last test has let go of it.
function releaseBrowser() {
  openContexts -= 1;
  if (openContexts > 0) return;
  idleTimer = setTimeout(() => {
    const launch = browserLaunch;
    browserLaunch = null;
    launch?.then((browser) => browser.close()).catch(() => {});
  }, 300);
}

// Under the test runner the browser also ends after the file's last test, so a test that failed
// before closing its page does not keep the process waiting on the browser's pipe.
if (process.env.NODE_TEST_CONTEXT) {
  const { after } = await import('node:test');
  after(async () => {
    clearTimeout(idleTimer);
    const launch = browserLaunch;
    browserLaunch = null;
    await launch?.then((browser) => browser.close()).catch(() => {});
  });
}

export function fixturePath(name) {
  return path.join(repoRoot, 'tests', 'fixtures', name);
}

// Base URL of the shared loopback server, ending with "/".
export function loopbackServer() {
  serverStart ??= new Promise((resolve, reject) => {
    const child = spawn(serverBinary, ['--port', '0'], { stdio: ['pipe', 'pipe', 'pipe'] });
    let output = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk) => {
      serverErrors += chunk;
      process.stderr.write(chunk);
    });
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
      child.stderr.unref();
      resolve(match[1]);
    });
    process.once('exit', () => child.kill());
  });
  return serverStart;
}

// What the shared loopback server has written to its standard error so far (it is shown as well).
export function loopbackServerErrors() {
  return serverErrors;
}

export async function openApp({ width = 1360, height = 900, load = true } = {}) {
  const baseUrl = await loopbackServer();
  const browser = await sharedBrowser();
  openContexts += 1;
  let context;
  try {
    context = await browser.newContext({ viewport: { width, height } });
  } catch (error) {
    releaseBrowser();
    throw error;
  }
  const errors = [];
  const watch = (page) => {
    page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(`console error: ${message.text()}`);
    });
  };
  // Waits for what the page shows are bounded by the test's own limit rather than Playwright's
  // 30 s: on a loaded machine, with eight pages at once, opening a hostile file takes longer.
  context.setDefaultTimeout(120000);
  await context.addInitScript(violationReporter);
  context.on('page', watch);
  const page = await context.newPage();
  const url = new URL('index.html', baseUrl).href;
  if (load) await page.goto(url, { waitUntil: 'load' });

  let closed = false;
  const close = async () => {
    if (!closed) {
      closed = true;
      await context.close().finally(releaseBrowser);
    }
    if (errors.length > 0) throw new Error(`the page reported errors:\n${errors.join('\n')}`);
  };
  return { page, context, baseUrl, url, errors, close };
}

// The file chooser that `action` opens. Playwright turns on the interception of file choosers
// with a message of its own when the listener is added, and a quick key press can overtake it
// (the chooser then opens unseen); one round trip to the page first lets the interception begin.
export async function fileChooserFrom(page, action, options = {}) {
  const chooser = page.waitForEvent('filechooser', options);
  chooser.catch(() => {}); // an action that fails reports itself
  await page.evaluate(() => 0);
  await action();
  return chooser;
}

// The start-up greets the user with a modal dialog; tests of the page behind it close it
// the way a user would.
export async function dismissStartupDialog(page) {
  if (await page.locator('#openDialog').evaluate((dialog) => dialog.open)) {
    await page.click('#startupDismiss');
  }
}
