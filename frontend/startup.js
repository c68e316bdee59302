// Opens the start-up dialog as soon as its markup is read, so that it is in the window's first
// frame rather than waiting for the editor's module (the PDF libraries above all) to be read and
// run; its two buttons work from then on. The file it lets the user choose is the module's to
// open, and the module has run long before a choice can be made.
(() => {
  'use strict';
  const dialog = document.getElementById('openDialog');
  document.getElementById('startupOpen').addEventListener('click', () => document.getElementById('startupPdf').click());
  document.getElementById('startupDismiss').addEventListener('click', () => dialog.close());
  // Closed without a file ("Continue without a file", Escape), the dialog leaves the focus
  // nowhere, and WebKitGTK then gives the keyboard to the window around the page: the page's
  // first control, the header's "Open PDF", takes it instead. An open that closed the dialog
  // has made the page busy, and puts the focus on its stamp once it is done.
  dialog.addEventListener('close', () => {
    const active = document.activeElement;
    const lost = !active || active === document.body || dialog.contains(active);
    if (lost && document.body.dataset.state !== 'busy') document.getElementById('pdf').focus();
  });
  dialog.showModal();
})();
