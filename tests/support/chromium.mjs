// How the tests start Debian's Chromium: headless, without the GPU, the sandbox or anything that
// would reach the network.
import { chromium } from 'playwright-core';

const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Every new context's window warms up the address bar's pop-up pages in a renderer of their own,
// which doubled the CPU of each test's page (Chromium 156); nothing here has an address bar.
const unusedFeatures = ['WebUIOmniboxPopup', 'WebUIOmniboxAimPopup'];

// Chromium reads only the last --disable-features, so ours must also carry the features that
// Playwright turns off. Playwright's own arguments show in the log of a launch that cannot start.
async function disabledFeaturesArg() {
  const failure = await chromium.launch({ executablePath: '/bin/false', timeout: 10_000 }).then(
    (browser) => { browser.close(); return new Error('/bin/false started as a browser'); },
    (error) => error,
  );
  const own = /--disable-features=(\S*)/.exec(failure.message);
  if (!own) throw new Error(`cannot read Playwright's own --disable-features from: ${failure.message}`);
  return `--disable-features=${[own[1], ...unusedFeatures].join(',')}`;
}

/** The options for chromium.launch and chromium.launchServer. */
export async function chromiumLaunchOptions() {
  return { executablePath: '/usr/bin/chromium', headless: true, args: [...chromiumArgs, await disabledFeaturesArg()] };
}
