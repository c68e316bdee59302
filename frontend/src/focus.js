// Keeps the keyboard in the page. WebKitGTK hands the keyboard focus to the window around the
// page when Tab passes the last control or Shift+Tab the first, and it does so at once when the
// focus was in a dialog that has closed; the window holds nothing else that can take the focus, so
// a Tab then lands nowhere visible, or the keys reach nothing at all until a click (seen with
// 2.50.6). So Tab and Shift+Tab wrap around inside the page (inside the modal dialog while one is
// shown), and a flow that takes the focus away (a control disabled while busy, a dialog closed)
// puts it back where the user can go on.
import { byId } from './state.js';

const CANDIDATES = 'a[href], button, input, select, textarea, summary, [tabindex]';

// Reachable with Tab: enabled, in the tab order, rendered and visible, and not in a closed dialog
// or a closed details element (whose content has no boxes).
function isTabbable(element) {
  if (!element || !element.isConnected || element.tabIndex < 0 || element.disabled) return false;
  if (element.closest('[inert]')) return false;
  const dialog = element.closest('dialog');
  if (dialog && !dialog.open) return false;
  if (element.getClientRects().length === 0) return false;
  return getComputedStyle(element).visibility !== 'hidden';
}

function openModal() {
  return [...document.querySelectorAll('dialog')].find((dialog) => dialog.open && dialog.matches(':modal')) ?? null;
}

// The controls Tab goes through, in document order: those of the modal dialog while one is shown.
export function tabbableElements() {
  const modal = openModal();
  return [...(modal ?? document).querySelectorAll(CANDIDATES)].filter(isTabbable);
}

// Whether the keyboard has a visible place in the page: some control that Tab can reach has it.
function focusIsLost() {
  return !isTabbable(document.activeElement);
}

// A date input moves between its parts with Tab before it lets go; it is never first or last.
const keepsTab = (element) => element instanceof HTMLInputElement && ['date', 'time', 'datetime-local', 'month', 'week'].includes(element.type);

// Where a pointer was last pressed since the focus last moved: Tab then starts from that point,
// which only the engine knows, so it is left to the engine.
let pressedSinceFocus = false;

// WebKitGTK names Shift+Tab's key "Unidentified" (its key code is still Tab's).
const isTabKey = (event) => event.key === 'Tab' || event.code === 'Tab';

function onTabKey(event) {
  if (!isTabKey(event) || event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
  const active = document.activeElement;
  if (keepsTab(active)) return;
  const list = tabbableElements();
  if (list.length === 0) return;
  const at = list.indexOf(active);
  const backward = event.shiftKey;
  let next = null;
  if (at < 0) {
    if (pressedSinceFocus && !openModal()) return;
    next = backward ? list[list.length - 1] : list[0];
  } else if (!backward && at === list.length - 1) {
    next = list[0];
  } else if (backward && at === 0) {
    next = list[list.length - 1];
  }
  if (!next) return;
  event.preventDefault();
  next.focus();
}

const dialogOpen = () => [...document.querySelectorAll('dialog')].some((dialog) => dialog.open);

// Gives `element` the focus, without scrolling, unless a dialog holds it.
export function focusUnlessInDialog(element) {
  if (!dialogOpen() && isTabbable(element)) element.focus({ preventScroll: true });
}

// Puts the focus on the first of `preferred` that Tab can reach, else on the page's first control;
// does nothing while a dialog is open (it keeps the focus itself) or while the focus has a place.
export function placeFocusIfLost(...preferred) {
  if (!focusIsLost() || dialogOpen()) return;
  const target = [...preferred, ...tabbableElements()].find(isTabbable);
  target?.focus();
}

// The control that had the focus when the page turned busy: the busy state disables it, so it
// loses the focus, and it takes it back when the page is ready again.
let focusBeforeBusy = null;
let busyNoted = false;

// Called by the control refresh before it sets any state, and with `busy` the state it sets.
export function noteBusyFocus(busy) {
  if (busy && !busyNoted) {
    busyNoted = true;
    focusBeforeBusy = document.activeElement;
  }
}

// Called by the control refresh after it set every state: once the page is ready again, the
// focus goes back to where it was, or to the selected stamp, or to the page's first control.
export function restoreBusyFocus(busy) {
  if (busy || !busyNoted) return;
  busyNoted = false;
  const before = focusBeforeBusy;
  focusBeforeBusy = null;
  // Paging onto the first or the last page disables the button that was pressed.
  const otherPageButton = { prev: 'next', next: 'prev' }[before?.id];
  placeFocusIfLost(before, otherPageButton && byId(otherPageButton), byId('stamp'));
}

let focusWired = false;

export function initKeyboardFocus() {
  if (focusWired) return;
  focusWired = true;
  document.addEventListener('keydown', onTabKey);
  document.addEventListener('pointerdown', () => { pressedSinceFocus = true; }, true);
  document.addEventListener('focusin', () => { pressedSinceFocus = false; });
}
