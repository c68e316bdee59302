import test from 'node:test';
import assert from 'node:assert/strict';
import { openApp, makePdf, fileChooserFrom } from '../support/browser.mjs';
import { pdfFile, openFile, view, dismissStartup } from './workspace-flow.mjs';

const localDate = (date) =>
  `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;

test('the page starts empty with the start-up dialog open and today as the authorization date', async () => {
  const before = localDate(new Date());
  const app = await openApp();
  const { page } = app;
  const shown = await view(page);
  assert.equal(shown.startupOpen, true);
  assert.equal(await page.locator('#openDialog').evaluate((dialog) => dialog.matches(':modal')), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'startupOpen');
  assert.equal(shown.state, 'empty');
  assert.equal(shown.status, 'Open a PDF to begin.');
  assert.equal(shown.stampHidden, true);
  assert.ok([before, localDate(new Date())].includes(shown.fields[2]), shown.fields[2]);

  // "Choose PDF" opens the dialog's own picker; the open closes the dialog.
  const chooser = await fileChooserFrom(page, () => page.click('#startupOpen'));
  assert.equal(await chooser.element().evaluate((input) => input.id), 'startupPdf');
  await chooser.setFiles(pdfFile('first.pdf', await makePdf()));
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Loaded'));
  assert.equal((await view(page)).startupOpen, false);
  await app.close();
});

test('the start-up dialog is open and its buttons work while the editor\'s module is still on its way', async () => {
  const app = await openApp({ load: false });
  const { page } = app;
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.route('**/app.js', async (route) => {
    await held;
    await route.continue();
  });
  await page.goto(app.url, { waitUntil: 'commit' });
  await page.waitForFunction(() => document.getElementById('openDialog')?.open === true);
  assert.equal(await page.locator('#openDialog').evaluate((dialog) => dialog.matches(':modal')), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'startupOpen');
  assert.equal(await page.evaluate(() => document.readyState), 'interactive');
  const chooser = await fileChooserFrom(page, () => page.click('#startupOpen'));
  assert.equal(await chooser.element().evaluate((input) => input.id), 'startupPdf');
  await page.click('#startupDismiss');
  assert.equal((await view(page)).startupOpen, false);

  // Once the module has run, the page is the editor as ever.
  release();
  await page.waitForLoadState('load');
  const picked = await fileChooserFrom(page, () => page.click('#openEmpty'));
  await picked.setFiles(pdfFile('late.pdf', await makePdf()));
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Loaded late.pdf'));
  await app.close();
});

test('without a file the dialog closes and both "Open PDF" controls open the header picker', async () => {
  const app = await openApp();
  const { page } = app;
  await dismissStartup(page);
  const shown = await view(page);
  assert.equal(shown.startupOpen, false);
  assert.equal(shown.emptyHidden, false);
  assert.equal(shown.sheetHidden, true);
  for (const control of ['#openEmpty', 'label.open-file']) {
    const chooser = await fileChooserFrom(page, () => page.click(control));
    assert.equal(await chooser.element().evaluate((input) => input.id), 'pdf', control);
  }
  await app.close();
});

test('a stamp template that cannot be decoded is reported at start and fails every open', async () => {
  const app = await openApp({ load: false });
  const { page } = app;
  await page.route('**/assets/stamp.png', (route) => route.fulfill({ status: 200, contentType: 'image/png', body: 'not a png' }));
  await page.goto(app.url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Stamp image failed: '));
  const reason = (await view(page)).status.slice('Stamp image failed: '.length);
  assert.ok(reason.length > 0);

  await dismissStartup(page);
  for (const name of ['a.pdf', 'b.pdf']) {
    assert.equal(await openFile(page, pdfFile(name, await makePdf())), `Could not open PDF: ${reason}`);
  }
  const shown = await view(page);
  assert.equal(shown.state, 'empty');
  assert.equal(shown.pages, 'Load failed');
  assert.equal(shown.startupOpen, false);
  app.errors.length = 0;
  await app.close();
});
