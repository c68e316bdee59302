import test from 'node:test';
import assert from 'node:assert/strict';
import { PDFHexString, PDFString } from 'pdf-lib';
import { decodePdfText, stampRecordText } from '../../frontend/src/records.js';

test('record text is compact JSON in the record\'s member order', () => {
  const rec = { w: 460, version: 1, values: { authorized: 'b', until: 'a', approver: 'c', more: [1, { z: null }] }, page: 1 };
  assert.equal(
    stampRecordText(rec),
    '{"w":460,"version":1,"values":{"authorized":"b","until":"a","approver":"c","more":[1,{"z":null}]},"page":1}',
  );
});

test('numbers are written in the shortest form that reads back as the same double', async (t) => {
  const cases = [
    [460, '460'],
    [35.5, '35.5'],
    [0.1 + 0.2, '0.30000000000000004'],
    [-0, '0'],
    [1e-6, '0.000001'],
    [1.5e-7, '1.5e-7'],
    [123456789012345680000, '123456789012345680000'],
    [1e21, '1e+21'],
    [1148.3999999999999, '1148.3999999999999'],
  ];
  for (const [value, text] of cases) {
    await t.test(text, () => {
      const written = stampRecordText({ x: value });
      assert.equal(written, `{"x":${text}}`);
      assert.ok(Object.is(JSON.parse(written).x, value === 0 ? 0 : value));
    });
  }
});

test('texts keep non-ASCII and escape exactly quotes, backslashes, controls and lone surrogates', async (t) => {
  const cases = [
    ['Zoë Ångström — 東京 \u{1F600}', 'Zoë Ångström — 東京 \u{1F600}'],
    ['say "hi" \\ / done', 'say \\"hi\\" \\\\ / done'],
    ['\b\f\n\r\t', '\\b\\f\\n\\r\\t'],
    ['\u0000\u0001\u001f\u007f', '\\u0000\\u0001\\u001f\u007f'],
    ['\u000b', '\\u000b'],
    ['\ud83d alone \udead', '\\ud83d alone \\udead'],
    ['\u2028\u2029', '\u2028\u2029'],
  ];
  for (const [value, escaped] of cases) {
    await t.test(JSON.stringify(value), () => {
      const written = stampRecordText({ approver: value });
      assert.equal(written, `{"approver":"${escaped}"}`);
      assert.equal(JSON.parse(written).approver, value);
    });
  }
});

test('stored as upper-case UTF-16BE hex digits after the byte-order mark', () => {
  const hex = PDFHexString.fromText(stampRecordText({ a: 'é\u{1F600}' }));
  assert.equal(hex.toString(), '<FEFF007B002200610022003A002200E9D83DDE000022007D>');
  assert.equal(decodePdfText(hex), '{"a":"é\u{1F600}"}');
});

test('text strings are decoded by their byte-order mark, else as PDFDocEncoding', async (t) => {
  const cases = [
    ['literal, PDFDocEncoding with escapes', PDFString.of('\\(x\\) \\\\ \\101\\t\\222\\240'), '(x) \\ A\t\u2122\u20ac'],
    ['hex, big-endian', PDFHexString.of('FEFF0041D83DDE00'), 'A\u{1F600}'],
    ['hex, little-endian', PDFHexString.of('FFFE41003DD800DE'), 'A\u{1F600}'],
    ['literal, little-endian', PDFString.of('\\377\\376{\\000}\\000'), '{}'],
    ['hex with white space and an odd last digit', PDFHexString.of('41 42\n4'), 'AB@'],
    ['a lone high surrogate before a character', PDFHexString.of('FEFFD8000041'), '\ufffdA'],
    ['a lone low surrogate before a character', PDFHexString.of('FEFFDC000041'), '\ufffdA'],
    ['a trailing odd byte', PDFHexString.of('FEFF004100'), 'A\ufffd'],
  ];
  for (const [name, string, text] of cases) {
    await t.test(name, () => assert.equal(decodePdfText(string), text));
  }
});
