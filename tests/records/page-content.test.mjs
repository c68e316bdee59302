import test from 'node:test';
import assert from 'node:assert/strict';
import { formatPdfNumber, graphicsStateNesting, isStampDrawing } from '../../frontend/src/page-content.js';

const bytes = (text) => Buffer.from(text, 'latin1');

test('numbers are written in plain decimals that read back exactly', async (t) => {
  const cases = [
    [0, '0'],
    [-0, '0'],
    [1, '1'],
    [-1, '-1'],
    [24.137931034482758, '24.137931034482758'],
    [6.123233995736766e-17, '0.00000000000000006123233995736766'],
    [-1.5e-7, '-0.00000015'],
    [1e-7, '0.0000001'],
    [1e21, '1000000000000000000000'],
    [1.2345e25, '12345000000000000000000000'],
  ];
  for (const [value, text] of cases) {
    await t.test(text, () => {
      assert.equal(formatPdfNumber(value), text);
      assert.equal(Number(text), value === 0 ? 0 : value);
    });
  }
  assert.throws(() => formatPdfNumber(NaN), /Cannot write NaN as a PDF number/);
  assert.throws(() => formatPdfNumber(Infinity), /Cannot write Infinity/);
});

test('graphics-state nesting of page content', async (t) => {
  const cases = [
    ['no content', [], { lowest: 0, end: 0, changesOutside: false }],
    ['content inside its own pair', ['q 2 0 0 2 0 0 cm 0 0 m 1 1 l S Q'], { lowest: 0, end: 0, changesOutside: false }],
    ['a pair spread over streams', ['q\n', '1 0 0 1 5 5 cm', 'Q\n'], { lowest: 0, end: 0, changesOutside: false }],
    ['a cm outside any pair', ['2 0 0 2 0 0 cm'], { lowest: 0, end: 0, changesOutside: true }],
    ['a cm and an unclosed q', ['2 0 0 2 0 0 cm q 1 0 0 1 9 9 cm'], { lowest: 0, end: 1, changesOutside: true }],
    ['a surplus Q', ['Q 0.5 0 0 0.5 0 0 cm'], { lowest: -1, end: -1, changesOutside: true }],
    [
      'q and Q inside strings, names, comments, dictionaries and inline images',
      ['q (Q \\) q) Tj <51> Tj /Q gs % Q Q\n BI /W 2 /H 1 /F /AHx ID q Q Q EI Q /P <</MCID 0>> BDC EMC'],
      { lowest: 0, end: 0, changesOutside: true },
    ],
    ['operators glued to delimiters', ['q[1 2]0 d/GS0 gs(q)Tj Q'], { lowest: 0, end: 0, changesOutside: false }],
  ];
  for (const [name, streams, expected] of cases) {
    await t.test(name, () => assert.deepEqual(graphicsStateNesting(streams.map(bytes)), expected));
  }
});

test('only a stream that just paints one placed XObject has the stamp\'s shape', async (t) => {
  const cases = [
    ['as written here', 'q\n1 0 0 1 24.1 632.3 cm\n0 1 -1 0 0 0 cm\n317.2 0 0 125.1 0 0 cm\n/Stamp1 Do\nQ\n', true],
    ['with a further cm and tiny decimals', 'q 1 0 0 1 2 3 cm .00000000000000006 1 -1 0 0 0 cm 4 0 0 5 0 0 cm 1 0 0 1 0 0 cm /Image-77 Do Q', true],
    ['page content that also draws', 'q 1 0 0 1 0 0 cm /Im0 Do Q 0 0 m 5 5 l S', false],
    ['a Do of a string', 'q (Im0) Do Q', false],
    ['a cm with five operands', 'q 1 0 0 1 0 cm /Im0 Do Q', false],
    ['no pair', '/Im0 Do', false],
    ['empty', '', false],
  ];
  for (const [name, text, expected] of cases) {
    await t.test(name, () => assert.equal(isStampDrawing(bytes(text)), expected));
  }
});
