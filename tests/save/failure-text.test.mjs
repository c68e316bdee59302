// How a failed save reads in the status line: only an abort by its kind is a cancellation;
// any other failure, whatever its text says, is reported with that text.
import test from 'node:test';
import assert from 'node:assert/strict';
import { saveFailureText } from '../../frontend/src/save.js';

const CANCELED = 'Save canceled. You can adjust the stamp and try again.';

const abortError = new Error('The operation was aborted.');
abortError.name = 'AbortError';

const cases = [
  ['an aborted operation (DOMException)', new DOMException('The user aborted a request.', 'AbortError'), CANCELED],
  ['an error named AbortError', abortError, CANCELED],
  ['the host\'s text quoting a folder named "Cancelled"',
    'failed to open file at path: /home/dana/Cancelled/x.pdf with error: Permission denied',
    'Stamping failed: failed to open file at path: /home/dana/Cancelled/x.pdf with error: Permission denied'],
  ['an error whose message says cancel', new Error('Save CANCELLED by policy'), 'Stamping failed: Save CANCELLED by policy'],
  ['another DOMException', new DOMException('Canvas is gone', 'InvalidStateError'), 'Stamping failed: Canvas is gone'],
  ['the text "AbortError" itself', 'AbortError', 'Stamping failed: AbortError'],
  ['an object with a message', { message: 'no pages' }, 'Stamping failed: no pages'],
  ['a number', 42, 'Stamping failed: 42'],
  ['null', null, 'Stamping failed: null'],
];

test('failure texts of the save', async (t) => {
  for (const [name, failure, expected] of cases) {
    await t.test(name, () => assert.equal(saveFailureText(failure), expected));
  }
});
