import test from 'node:test';
import assert from 'node:assert/strict';
import {
  createAddedStampRecord,
  createFirstStampRecord,
  isValidStampRecord,
} from '../../frontend/src/records.js';

const good = () => ({
  version: 1,
  page: 2,
  x: 35,
  y: 50,
  w: 460,
  values: { until: '2025-01-31', approver: 'Dana Whit', authorized: '2024-12-01' },
});

const emoji = '\u{1F600}';

// Each case changes one thing of a valid record of page 2 (parsed from its JSON text
// where the text form matters) and says whether the record still passes.
const cases = [
  ['the record as the program writes it', (r) => r, true],
  ['extra members at both levels', (r) => ({ ...r, note: 'x', values: { ...r.values, seal: true } }), true],
  ['version written as 1.0', () => JSON.parse('{"version":1.0,"page":2,"x":0,"y":0,"w":1,"values":{"until":"2024-13-45","approver":"","authorized":"0000-00-00"}}'), true],
  ['version written as "1"', (r) => ({ ...r, version: '1' }), false],
  ['version 2', (r) => ({ ...r, version: 2 }), false],
  ['page of another page', (r) => ({ ...r, page: 1 }), false],
  ['page as text', (r) => ({ ...r, page: '2' }), false],
  ['x 0', (r) => ({ ...r, x: 0 }), true],
  ['x -0.5', (r) => ({ ...r, x: -0.5 }), false],
  ['y -0.5', (r) => ({ ...r, y: -0.5 }), false],
  ['x as text', (r) => ({ ...r, x: '35' }), false],
  ['y missing', (r) => ({ ...r, y: undefined }), false],
  ['w 10000', (r) => ({ ...r, w: 10000 }), true],
  ['w 10000.5', (r) => ({ ...r, w: 10000.5 }), false],
  ['w 0', (r) => ({ ...r, w: 0 }), false],
  ['w infinite', (r) => ({ ...r, w: Infinity }), false],
  ['x NaN', (r) => ({ ...r, x: NaN }), false],
  ['approver empty', (r) => ({ ...r, values: { ...r.values, approver: '' } }), true],
  ['approver of 70 units with a character above U+FFFF', (r) => ({ ...r, values: { ...r.values, approver: 'A'.repeat(68) + emoji } }), true],
  ['approver of 71 units with a character above U+FFFF', (r) => ({ ...r, values: { ...r.values, approver: 'A'.repeat(69) + emoji } }), false],
  ['approver as number', (r) => ({ ...r, values: { ...r.values, approver: 7 } }), false],
  ['until with a trailing line feed', (r) => ({ ...r, values: { ...r.values, until: '2025-01-31\n' } }), false],
  ['until with a five-digit year', (r) => ({ ...r, values: { ...r.values, until: '20250-01-31' } }), false],
  ['authorized empty', (r) => ({ ...r, values: { ...r.values, authorized: '' } }), false],
  ['authorized with non-ASCII digits', (r) => ({ ...r, values: { ...r.values, authorized: '２０２４-12-01' } }), false],
  ['values null', (r) => ({ ...r, values: null }), false],
  ['values missing', (r) => ({ ...r, values: undefined }), false],
  ['null', () => null, false],
  ['a number', () => 1, false],
  ['an array', () => [good()], false],
];

test('record tests', async (t) => {
  for (const [name, make, expected] of cases) {
    await t.test(name, () => {
      const candidate = make(good());
      const before = JSON.stringify(candidate);
      assert.equal(isValidStampRecord(candidate, 2), expected);
      assert.equal(JSON.stringify(candidate), before, 'the candidate is left unchanged');
    });
  }
});

test('the two rules that create records', () => {
  const values = { until: '', approver: 'A', authorized: '' };
  const first = createFirstStampRecord(values);
  assert.deepEqual(first, { version: 1, page: 1, x: 35, y: 50, w: 460, values });
  assert.deepEqual(Object.keys(first), ['version', 'page', 'x', 'y', 'w', 'values']);

  assert.deepEqual(createAddedStampRecord(3, null, values), { version: 1, page: 3, x: 35, y: 50, w: 460, values });
  const selected = { version: 1, page: 3, x: 100.5, y: 7, w: 300, values };
  const added = createAddedStampRecord(3, selected, values);
  assert.deepEqual(added, { version: 1, page: 3, x: 124.5, y: 31, w: 300, values });
  assert.deepEqual(Object.keys(added), ['version', 'page', 'x', 'y', 'w', 'values']);
});
