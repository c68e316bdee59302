// Runs a command with a few Chromiums that all of its browser test files share:
//   node tests/support/browser-server.mjs node --test tests/browser
// Each file connects to one of them (VELM_BROWSER_ENDPOINTS) instead of launching a Chromium of
// its own, which cost each file about two seconds of CPU; every test still gets a fresh context.
// One browser is not enough for files that run side by side: its main thread, which spends about
// 0.2 s on each new page, becomes what they all wait for. BROWSER_SERVERS says how many (3).
import { spawn } from 'node:child_process';
import { chromium } from 'playwright-core';
import { chromiumLaunchOptions } from './chromium.mjs';

const [command, ...args] = process.argv.slice(2);
if (!command) {
  console.error('usage: node tests/support/browser-server.mjs COMMAND [ARGUMENT...]');
  process.exit(2);
}

const count = Number(process.env.BROWSER_SERVERS ?? 3);
const options = await chromiumLaunchOptions();
const servers = await Promise.all(Array.from({ length: count }, () => chromium.launchServer(options)));
const child = spawn(command, args, {
  stdio: 'inherit',
  env: { ...process.env, VELM_BROWSER_ENDPOINTS: servers.map((server) => server.wsEndpoint()).join(' ') },
});
const ended = new Promise((resolve) => {
  child.once('exit', (code, signal) => resolve(code ?? (signal ? 128 : 1)));
  child.once('error', (error) => {
    console.error(`cannot run ${command}: ${error.message}`);
    resolve(1);
  });
});
for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => child.kill(signal));
const code = await ended;
await Promise.all(servers.map((server) => server.close()));
process.exit(code);
