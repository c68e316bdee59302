// The loopback test server answers the table that the real host answers in the desktop suite
// (tests/desktop/host-answers.test.mjs), through the page in Chromium.
import test from 'node:test';
import { loopbackServerErrors } from '../support/browser.mjs';
import { checkHostAnswers } from '../support/host-answers.mjs';
import { openSavingApp } from './save-flow.mjs';

test('the loopback server serves files and answers bridge calls from the path as the page sent it', async (t) => {
  const { page, baseUrl, errors } = await openSavingApp(t);
  await checkHostAnswers({
    evaluate: (body) => page.evaluate(`(async () => { ${body} })()`),
    bridgeBase: new URL('__velm/ipc', baseUrl).href,
    notes: loopbackServerErrors,
  });
  // The wrong-key request that the check sends is refused without an answer, which Chromium
  // reports as a failed load: that one is expected.
  const refused = (error) => error === 'console error: Failed to load resource: net::ERR_EMPTY_RESPONSE';
  errors.splice(0, errors.length, ...errors.filter((error) => !refused(error)));
});
