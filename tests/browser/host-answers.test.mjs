// The loopback test server answers the table that the real host answers in the desktop suite
// (tests/desktop/host-answers.test.mjs), through the page in Chromium.
import test from 'node:test';
import { loopbackServerErrors } from '../support/browser.mjs';
import { checkHostAnswers } from '../support/host-answers.mjs';
import { openSavingApp } from './save-flow.mjs';

test('the loopback server serves files and answers bridge calls from the path as the page sent it', async (t) => {
  const { page, baseUrl } = await openSavingApp(t);
  await checkHostAnswers({
    evaluate: (body) => page.evaluate(`(async () => { ${body} })()`),
    bridgeBase: new URL('__velm/ipc', baseUrl).href,
    notes: loopbackServerErrors,
  });
});
