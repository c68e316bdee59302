// The page's own yes-or-no dialog and the question asked before stamp changes are dropped.
import { session, run } from './state.js';
import { placeFocusIfLost } from './focus.js';

const DISCARD_DESCRIPTION =
  'This document has stamp changes that have not been saved. Save the PDF first if you want to keep them.';

// Answer of the confirm dialog being shown; at most one exists at a time.
let pendingConfirm = null;

export function hasUnsavedChanges() {
  return Boolean(session.previewDocument) && JSON.stringify(session.stampRecords) !== session.savedSnapshot;
}

// True when nothing would be lost or the user agrees; the test is made now, not when answered.
export async function confirmDiscardChanges(title, confirmLabel) {
  if (!hasUnsavedChanges()) return true;
  return showConfirmDialog({ title, description: DISCARD_DESCRIPTION, confirmLabel });
}

function element(tag, props = {}) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(props)) {
    if (name === 'text') node.textContent = value;
    else node.setAttribute(name, value);
  }
  return node;
}

function buildDialog(title, description, confirmLabel) {
  const dialog = element('dialog', {
    class: 'confirm-dialog',
    'aria-labelledby': 'confirm-dialog-title',
    'aria-describedby': 'confirm-dialog-description',
  });
  const content = element('div', { class: 'confirm-dialog-content' });
  const actions = element('div', { class: 'confirm-dialog-actions' });
  const cancel = element('button', { type: 'button', text: 'Cancel' });
  cancel.autofocus = true;
  const proceed = element('button', { type: 'button', class: 'confirm-dialog-proceed', text: confirmLabel });
  actions.append(cancel, proceed);
  content.append(
    element('h2', { id: 'confirm-dialog-title', text: title }),
    element('p', { id: 'confirm-dialog-description', text: description }),
    actions,
  );
  dialog.append(content);
  return { dialog, cancel, proceed };
}

// Hands the focus back only where it cannot surprise: not into another question, not behind
// an open dialog, and not to a control that has since gone away or been disabled. With nowhere
// to go back to, the focus still stays in the page, unless a flow that the answer started is
// running: that one places it when it ends.
function restoreFocus(target) {
  if (pendingConfirm) return;
  if ([...document.querySelectorAll('dialog')].some((dialog) => dialog.open)) return;
  if (target && target.isConnected && !target.matches(':disabled') && typeof target.focus === 'function') {
    target.focus({ preventScroll: true });
  }
  if (!run.isBusy) placeFocusIfLost();
}

// Answers true only for the confirm button; Cancel, Escape and any other close answer false.
// Asks made while a dialog is shown share its answer, whatever their own texts.
export function showConfirmDialog(options) {
  if (pendingConfirm) return pendingConfirm;
  const { title, description, confirmLabel } = options ?? {};
  let settle;
  const answer = new Promise((resolve) => {
    settle = resolve;
  });
  pendingConfirm = answer;
  const active = document.activeElement;
  const previousFocus = active && active !== document.body ? active : null;
  const { dialog, cancel, proceed } = buildDialog(
    title ?? 'Discard changes?',
    description ?? 'Your unsaved changes will be lost.',
    confirmLabel ?? 'Discard changes',
  );

  let finished = false;
  const onCancel = (event) => {
    event.preventDefault();
    finish(false);
  };
  const onClose = () => finish(false);
  function finish(value) {
    if (finished) return;
    finished = true;
    dialog.removeEventListener('close', onClose);
    dialog.removeEventListener('cancel', onCancel);
    if (dialog.open) dialog.close();
    dialog.remove();
    pendingConfirm = null;
    settle(value);
    requestAnimationFrame(() => restoreFocus(previousFocus));
  }

  cancel.addEventListener('click', () => finish(false));
  proceed.addEventListener('click', () => finish(true));
  dialog.addEventListener('cancel', onCancel);
  dialog.addEventListener('close', onClose);
  try {
    document.body.append(dialog);
    dialog.showModal();
    cancel.focus({ preventScroll: true });
  } catch {
    finish(false);
  }
  return answer;
}
