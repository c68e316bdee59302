// Stamp editing: the form, the selection list, the stamps drawn on the shown page,
// adding and removing stamps, and the one place that sets every control's state.
import { session, run, elements, byId, showStatus } from './state.js';
import { drawStampArtwork } from './artwork.js';
import { showPlacedStamps, redrawPlacedStamps } from './placed-stamps.js';
import { placeSelectedStamp, onZoomChange } from './geometry.js';
import { createAddedStampRecord } from './records.js';
import { noteBusyFocus, restoreBusyFocus } from './focus.js';

export function readStampForm() {
  return {
    until: byId('until').value,
    approver: byId('approver').value.trim(),
    authorized: byId('authorized').value,
  };
}

// Not trimmed here: only values read through the form are trimmed.
export function isStampComplete(values) {
  return values.until !== '' && values.authorized !== '' && values.approver !== '';
}

function optionText(index, until) {
  return `Stamp ${index + 1} — ${until || 'date needed'}`;
}

function templateDecoded() {
  const template = run.stampTemplate;
  return Boolean(template && template.complete && template.naturalWidth > 0);
}

// The stamp's picture follows the fields once a frame: composing it takes far longer than a
// keystroke in WebKitGTK, and keys that wait for it are overtaken by a click that follows them,
// which then takes the rest of the keys. The record follows every keystroke at once.
let pendingArtwork = 0;

function drawFormArtworkSoon() {
  if (pendingArtwork) return;
  pendingArtwork = requestAnimationFrame(() => {
    pendingArtwork = 0;
    drawStampArtwork(elements.stampCanvas, readStampForm());
  });
}

function cancelFormArtwork() {
  if (pendingArtwork) cancelAnimationFrame(pendingArtwork);
  pendingArtwork = 0;
}

// The stamp canvas let go of (on close), with no picture of the fields still to come into it.
export function releaseStampCanvas() {
  cancelFormArtwork();
  elements.stampCanvas.width = 0;
  elements.stampCanvas.height = 0;
}

export function onStampFieldInput() {
  if (!templateDecoded()) return;
  const values = readStampForm();
  const record = session.stampRecords[session.selectedStampIndex];
  if (record) {
    record.values = values;
    const option = byId('selection').selectedOptions[0];
    // Written only when it changes: a list whose option changes is laid out anew, which in
    // WebKitGTK costs more than the rest of a keystroke.
    const text = optionText(session.selectedStampIndex, values.until);
    if (option && option.textContent !== text) option.textContent = text;
  }
  drawFormArtworkSoon();
}

function fillSelectionList() {
  const selection = byId('selection');
  selection.replaceChildren();
  session.stampRecords.forEach((record, index) => {
    if (record.page !== session.shownPage) return;
    const option = document.createElement('option');
    option.value = String(index);
    option.textContent = optionText(index, record.values.until);
    option.selected = index === session.selectedStampIndex;
    selection.append(option);
  });
  if (session.selectedStampIndex < 0) {
    const option = document.createElement('option');
    option.textContent = 'No stamp on this page';
    selection.append(option);
  }
}

export function renderStamps() {
  fillSelectionList();

  // Later records go over earlier ones, and the selected stamp over all of them.
  const placed = [];
  session.stampRecords.forEach((record, index) => {
    if (record.page === session.shownPage && index !== session.selectedStampIndex) placed.push({ record, index });
  });
  showPlacedStamps(placed, selectStamp);

  const selected = session.stampRecords[session.selectedStampIndex];
  if (selected) {
    byId('until').value = selected.values.until;
    byId('approver').value = selected.values.approver;
    byId('authorized').value = selected.values.authorized;
    placeSelectedStamp(selected.x, selected.y, selected.w);
    cancelFormArtwork();
    drawStampArtwork(elements.stampCanvas, selected.values);
  }
  refreshControls();
}

export function selectStamp(index) {
  session.selectedStampIndex = index;
  renderStamps();
  elements.stampElement.focus();
}

export function addStamp() {
  if (!session.previewDocument || run.isBusy) return;
  // Not clamped here: selecting it places it, which pulls a copy of an edge stamp back in.
  const selected = session.stampRecords[session.selectedStampIndex];
  session.stampRecords.push(createAddedStampRecord(session.shownPage, selected, readStampForm()));
  session.selectedStampIndex = session.stampRecords.length - 1;
  renderStamps();
  elements.stampElement.focus();
  showStatus('Another stamp added. Drag it into position; select any stamp to edit it.');
}

export function removeSelectedStamp() {
  if (session.selectedStampIndex < 0 || run.isBusy) return;
  session.stampRecords.splice(session.selectedStampIndex, 1);
  session.selectedStampIndex = session.stampRecords.findIndex((record) => record.page === session.shownPage);
  renderStamps();
  showStatus('Selected stamp removed.');
}

function setDisabled(id, disabled) {
  byId(id).disabled = disabled;
}

function stampCountText(open) {
  if (!open) return '';
  const count = session.stampRecords.length;
  return `${count} ${count === 1 ? 'stamp' : 'stamps'} · click a stamp to edit`;
}

// A date field holds no value until all its parts are typed; one typed in part keeps its parts
// in sight when it loses the focus, where an empty one shows the date format (style.css).
function markPartialDate(input) {
  input.classList.toggle('partial-date', input.validity.badInput);
}

// The only place that sets enabled, disabled and hidden states; every flag and text is
// written on every call, so no state can linger from an earlier one.
export function refreshControls() {
  const open = Boolean(session.previewDocument);
  const busy = run.isBusy;
  const selected = session.selectedStampIndex >= 0;
  const pageCount = open ? session.previewDocument.numPages : 0;
  noteBusyFocus(busy);

  byId('sheet').hidden = !open;
  byId('emptyState').hidden = open;
  const name = byId('documentName');
  const nameText = open ? session.openFileName : 'No document open';
  name.textContent = nameText;
  name.title = nameText;
  document.body.dataset.state = busy ? 'busy' : open ? 'ready' : 'empty';

  setDisabled('zoom', !open || busy);
  setDisabled('save', busy || !open);
  setDisabled('closeDocument', busy || !open);
  setDisabled('logout', busy);
  setDisabled('prev', busy || !open || session.shownPage <= 1);
  setDisabled('next', busy || !open || session.shownPage >= pageCount);
  setDisabled('pdf', busy);
  setDisabled('width', busy || !selected);
  setDisabled('add', busy || !open);
  setDisabled('remove', busy || !selected);
  setDisabled('selection', busy || !selected);
  for (const id of ['until', 'authorized', 'approver']) setDisabled(id, busy);
  elements.stampElement.hidden = !open || busy || !selected;
  byId('stampCount').textContent = stampCountText(open);
  for (const id of ['until', 'authorized']) markPartialDate(byId(id));
  restoreBusyFocus(busy);
}

// WebKitGTK hands keys to the page one at a time and clicks apart from them, so keys typed just
// before a click can reach the page after it, once the click has moved the focus (and perhaps the
// selection) away from the name field. Their time stamps still tell when they were typed: such a
// key goes into the name it was typed for, and not to whatever the click gave the focus.
let nameBeforeClick = null;

function noteNameBeforeClick(event) {
  const field = byId('approver');
  nameBeforeClick = document.activeElement === field && event.target !== field
    ? {
      at: event.timeStamp,
      record: session.stampRecords[session.selectedStampIndex] ?? null,
      text: field.value,
      caret: field.selectionEnd ?? field.value.length,
    }
    : null;
}

// The name with `key` typed at its caret, or null for a key that types nothing.
function typedInto({ text, caret }, key) {
  if (key === 'Backspace') return caret > 0 ? { text: text.slice(0, caret - 1) + text.slice(caret), caret: caret - 1 } : { text, caret };
  if (key === 'Enter') return { text, caret };
  if ([...key].length !== 1) return null;
  if (text.length >= NAME_MAX_LENGTH) return { text, caret };
  return { text: text.slice(0, caret) + key + text.slice(caret), caret: caret + key.length };
}

function takeLateNameKey(event) {
  const name = nameBeforeClick;
  if (!name || event.ctrlKey || event.metaKey || event.altKey) return;
  if (event.timeStamp >= name.at) {
    nameBeforeClick = null;
    return;
  }
  const typed = typedInto(name, event.key);
  if (!typed) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  Object.assign(name, typed);
  const field = byId('approver');
  const selected = session.stampRecords[session.selectedStampIndex] ?? null;
  if (selected === name.record) {
    // Still the stamp the form shows (or none): the field takes the key, as it would have.
    field.value = name.text;
    onStampFieldInput();
  } else if (session.stampRecords.includes(name.record)) {
    const { until, authorized } = name.record.values;
    name.record.values = { until, approver: name.text.trim(), authorized };
    renderStamps();
  }
}

const NAME_MAX_LENGTH = 70;

let editingWired = false;

// Wires the three fields, add, remove and the selection list once.
export function initStampEditing() {
  if (editingWired) return;
  editingWired = true;
  for (const id of ['until', 'approver', 'authorized']) {
    byId(id).addEventListener('input', onStampFieldInput);
  }
  for (const id of ['until', 'authorized']) {
    byId(id).addEventListener('focusout', (event) => markPartialDate(event.currentTarget));
  }
  document.addEventListener('pointerdown', noteNameBeforeClick, true);
  document.addEventListener('keydown', takeLateNameKey, true);
  onZoomChange(redrawPlacedStamps);
  byId('add').addEventListener('click', addStamp);
  byId('remove').addEventListener('click', removeSelectedStamp);
  byId('selection').addEventListener('change', (event) => {
    selectStamp(Number(event.currentTarget.value));
  });
}
