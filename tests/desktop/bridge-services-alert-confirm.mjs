// What the replaced alert and confirm do in a page, the same in the host's WebKit and in Chromium.

// The body of an async function run in the page; it returns what the calls did.
export const alertConfirmProbe = `
  const result = { alert: typeof alert('Stamp saved') };
  const confirmed = confirm('Replace?');
  result.confirmIsPromise = confirmed instanceof Promise;
  result.confirm = await confirmed.then((value) => ({ fulfilled: value }), (error) => ({ rejected: error }));
  try { alert(); result.bareAlert = 'returned'; } catch (error) { result.bareAlert = error.name; }
  result.bareConfirm = await confirm().then(() => 'fulfilled', (error) => error.name);
  return result;`;

// alert answers nothing at once; confirm's promise is refused by the grant; without an argument
// both fail at once.
export const alertConfirmOutcome = {
  alert: 'undefined',
  confirmIsPromise: true,
  confirm: { rejected: 'Command plugin:dialog|message not allowed by ACL' },
  bareAlert: 'TypeError',
  bareConfirm: 'TypeError',
};
