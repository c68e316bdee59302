// Opens the start-up dialog as soon as its markup is read, so that it is in the window's first
// frame rather than waiting for the editor's module (the PDF libraries above all) to be read and
// run; its two buttons work from then on. The file it lets the user choose is the module's to
// open, and the module has run long before a choice can be made.
(() => {
  'use strict';
  const dialog = document.getElementById('openDialog');
  document.getElementById('startupOpen').addEventListener('click', () => document.getElementById('startupPdf').click());
  document.getElementById('startupDismiss').addEventListener('click', () => dialog.close());
  dialog.showModal();
})();
