import test from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { openApp } from '../support/browser.mjs';
import { dismissStartup } from './workspace-flow.mjs';

// The dialog module on its own, bundled as the page's build bundles it and served from the
// page's origin, so that the general question can be asked with any options.
const dialogModule = (await build({
  entryPoints: [fileURLToPath(new URL('../../frontend/src/confirm.js', import.meta.url))],
  bundle: true, format: 'esm', write: false, logLevel: 'silent',
})).outputFiles[0].text;

// Tag, id, class, type, and the children or the text, for the whole tree.
const tree = (title, description, label) => ['dialog', '', 'confirm-dialog', null, [
  ['div', '', 'confirm-dialog-content', null, [
    ['h2', 'confirm-dialog-title', '', null, title],
    ['p', 'confirm-dialog-description', '', null, description],
    ['div', '', 'confirm-dialog-actions', null, [
      ['button', '', '', 'button', 'Cancel'],
      ['button', '', 'confirm-dialog-proceed', 'button', label],
    ]],
  ]],
]];

const cases = [
  { options: undefined, shown: ['Discard changes?', 'Your unsaved changes will be lost.', 'Discard changes'],
    answer: 'Discard changes', result: true },
  { options: { title: null, description: '', confirmLabel: undefined },
    shown: ['Discard changes?', '', 'Discard changes'], answer: 'Cancel', result: false },
  { options: { title: '<b>Sure?</b>', description: 'Fish & <i>chips</i>', confirmLabel: '<u>Go</u>' },
    shown: ['<b>Sure?</b>', 'Fish & <i>chips</i>', '<u>Go</u>'], answer: 'Escape', result: false },
];

test('the general question: its tree, its defaults, plain texts and each way of answering', async (t) => {
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  await page.route('**/confirm-under-test.js', (route) => route.fulfill({ contentType: 'text/javascript', body: dialogModule }));
  await dismissStartup(page);
  for (const { options, shown, answer, result } of cases) {
    const where = JSON.stringify(options) ?? 'no options';
    await page.evaluate(async (given) => {
      const { showConfirmDialog } = await import('/confirm-under-test.js');
      window.answer = given === undefined ? showConfirmDialog() : showConfirmDialog(given);
    }, options);
    const asked = await page.evaluate(() => {
      const describe = (node) => [node.localName, node.id, node.className, node.getAttribute('type'),
        node.children.length ? [...node.children].map(describe) : node.textContent];
      const dialog = document.querySelector('dialog.confirm-dialog');
      return {
        tree: describe(dialog),
        labels: [dialog.getAttribute('aria-labelledby'), dialog.getAttribute('aria-describedby')],
        last: document.body.lastElementChild === dialog,
        modal: dialog.matches(':modal'),
        focus: [document.activeElement.textContent, document.activeElement.autofocus],
      };
    });
    assert.deepEqual(asked, {
      tree: tree(...shown),
      labels: ['confirm-dialog-title', 'confirm-dialog-description'],
      last: true,
      modal: true,
      focus: ['Cancel', true],
    }, where);

    // A click on the backdrop, outside the dialog's box, answers nothing.
    await page.mouse.click(3, 3);
    assert.equal(await page.locator('dialog.confirm-dialog').count(), 1, where);

    if (answer === 'Escape') await page.keyboard.press('Escape');
    else await page.locator('dialog.confirm-dialog').getByRole('button', { name: answer }).click();
    assert.equal(await page.evaluate(() => window.answer), result, where);
    // Nothing of the dialog stays in the page.
    assert.equal(await page.locator('dialog:not(#openDialog)').count(), 0, where);
  }

  // The pending answer is cleared before it settles: asking again in response gets a new dialog.
  const again = await page.evaluate(async () => {
    const { showConfirmDialog } = await import('/confirm-under-test.js');
    const first = showConfirmDialog({ title: 'First' });
    const second = first.then(() => showConfirmDialog({ title: 'Second' }));
    document.querySelector('dialog.confirm-dialog .confirm-dialog-proceed').click();
    await first;
    await new Promise((resolve) => setTimeout(resolve));
    const titles = [...document.querySelectorAll('dialog.confirm-dialog h2')].map((h2) => h2.textContent);
    document.querySelector('dialog.confirm-dialog button').click();
    return { titles, second: await second };
  });
  assert.deepEqual(again, { titles: ['Second'], second: false });
});
