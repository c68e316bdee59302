// The real host in its window answers the table that the loopback test server answers in the
// browser suite (tests/browser/host-answers.test.mjs).
import test from 'node:test';
import { startHost } from './support/host.mjs';
import { checkHostAnswers } from '../support/host-answers.mjs';

test('the host serves files and answers bridge calls from the path as the page sent it', { timeout: 120000 }, async (t) => {
  const host = await startHost();
  t.after(() => host.stop());
  await host.waitForEvent('load-finished');
  await checkHostAnswers({
    evaluate: (body) => host.evaluate(body),
    bridgeBase: 'velm-ipc://localhost',
    notes: () => host.stderr,
  });
});
