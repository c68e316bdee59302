// Stamp editing: the form, the selection list, the stamps drawn on the shown page,
// adding and removing stamps, and the one place that sets every control's state.
import { state, byId, showStatus } from './state.js';
import { drawStampArtwork } from './artwork.js';
import { showPlacedStamps, redrawPlacedStamps } from './placed-stamps.js';
import { placeSelectedStamp, onZoomChange } from './geometry.js';
import { createAddedStampRecord } from './records.js';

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
  const template = state.stampTemplate;
  return Boolean(template && template.complete && template.naturalWidth > 0);
}

export function onStampFieldInput() {
  if (!templateDecoded()) return;
  const values = readStampForm();
  const record = state.stampRecords[state.selectedStampIndex];
  if (record) {
    record.values = values;
    const option = byId('selection').selectedOptions[0];
    if (option) option.textContent = optionText(state.selectedStampIndex, values.until);
  }
  drawStampArtwork(state.stampCanvas, values);
}

function fillSelectionList() {
  const selection = byId('selection');
  selection.replaceChildren();
  state.stampRecords.forEach((record, index) => {
    if (record.page !== state.shownPage) return;
    const option = document.createElement('option');
    option.value = String(index);
    option.textContent = optionText(index, record.values.until);
    option.selected = index === state.selectedStampIndex;
    selection.append(option);
  });
  if (state.selectedStampIndex < 0) {
    const option = document.createElement('option');
    option.textContent = 'No stamp on this page';
    selection.append(option);
  }
}

export function renderStamps() {
  fillSelectionList();

  // Later records go over earlier ones, and the selected stamp over all of them.
  const placed = [];
  state.stampRecords.forEach((record, index) => {
    if (record.page === state.shownPage && index !== state.selectedStampIndex) placed.push({ record, index });
  });
  showPlacedStamps(placed, selectStamp);

  const selected = state.stampRecords[state.selectedStampIndex];
  if (selected) {
    byId('until').value = selected.values.until;
    byId('approver').value = selected.values.approver;
    byId('authorized').value = selected.values.authorized;
    placeSelectedStamp(selected.x, selected.y, selected.w);
    drawStampArtwork(state.stampCanvas, selected.values);
  }
  refreshControls();
}

export function selectStamp(index) {
  state.selectedStampIndex = index;
  renderStamps();
  state.stampElement.focus();
}

export function addStamp() {
  if (!state.previewDocument || state.isBusy) return;
  // Not clamped here: selecting it places it, which pulls a copy of an edge stamp back in.
  const selected = state.stampRecords[state.selectedStampIndex];
  state.stampRecords.push(createAddedStampRecord(state.shownPage, selected, readStampForm()));
  state.selectedStampIndex = state.stampRecords.length - 1;
  renderStamps();
  state.stampElement.focus();
  showStatus('Another stamp added. Drag it into position; select any stamp to edit it.');
}

export function removeSelectedStamp() {
  if (state.selectedStampIndex < 0 || state.isBusy) return;
  state.stampRecords.splice(state.selectedStampIndex, 1);
  state.selectedStampIndex = state.stampRecords.findIndex((record) => record.page === state.shownPage);
  renderStamps();
  showStatus('Selected stamp removed.');
}

function setDisabled(id, disabled) {
  byId(id).disabled = disabled;
}

function stampCountText(open) {
  if (!open) return '';
  const count = state.stampRecords.length;
  return `${count} ${count === 1 ? 'stamp' : 'stamps'} · click a stamp to edit`;
}

// The only place that sets enabled, disabled and hidden states; every flag and text is
// written on every call, so no state can linger from an earlier one.
export function refreshControls() {
  const open = Boolean(state.previewDocument);
  const busy = state.isBusy;
  const selected = state.selectedStampIndex >= 0;
  const pageCount = open ? state.previewDocument.numPages : 0;

  byId('sheet').hidden = !open;
  byId('emptyState').hidden = open;
  const name = byId('documentName');
  const nameText = open ? state.openFileName : 'No document open';
  name.textContent = nameText;
  name.title = nameText;
  document.body.dataset.state = busy ? 'busy' : open ? 'ready' : 'empty';

  setDisabled('zoom', !open || busy);
  setDisabled('save', busy || !open);
  setDisabled('closeDocument', busy || !open);
  setDisabled('logout', busy);
  setDisabled('prev', busy || !open || state.shownPage <= 1);
  setDisabled('next', busy || !open || state.shownPage >= pageCount);
  setDisabled('pdf', busy);
  setDisabled('width', busy || !selected);
  setDisabled('add', busy || !open);
  setDisabled('remove', busy || !selected);
  setDisabled('selection', busy || !selected);
  for (const id of ['until', 'authorized', 'approver']) setDisabled(id, busy);
  state.stampElement.hidden = !open || busy || !selected;
  byId('stampCount').textContent = stampCountText(open);
}

let editingWired = false;

// Wires the three fields, add, remove and the selection list once.
export function initStampEditing() {
  if (editingWired) return;
  editingWired = true;
  for (const id of ['until', 'approver', 'authorized']) {
    byId(id).addEventListener('input', onStampFieldInput);
  }
  onZoomChange(redrawPlacedStamps);
  byId('add').addEventListener('click', addStamp);
  byId('remove').addEventListener('click', removeSelectedStamp);
  byId('selection').addEventListener('change', (event) => {
    selectStamp(Number(event.currentTarget.value));
  });
}
