// The editor reads names and strings with its own one-pass versions of pdf-lib's parser steps;
// they must give exactly the objects that pdf-lib's own steps give, where they stop included.
import test from 'node:test';
import assert from 'node:assert/strict';
import { PDFContext, PDFObjectParser } from 'pdf-lib';

const stock = {
  parseName: PDFObjectParser.prototype.parseName,
  parseString: PDFObjectParser.prototype.parseString,
  parseHexString: PDFObjectParser.prototype.parseHexString,
};
await import('../../frontend/src/pdf-lib-strings.js');
const installed = {
  parseName: PDFObjectParser.prototype.parseName,
  parseString: PDFObjectParser.prototype.parseString,
  parseHexString: PDFObjectParser.prototype.parseHexString,
};

// The object that `text` parses to with the given steps, as written, and where the parser stopped.
function parsed(text, steps) {
  Object.assign(PDFObjectParser.prototype, steps);
  try {
    const parser = PDFObjectParser.forBytes(Buffer.from(text, 'latin1'), PDFContext.create());
    const object = parser.parseObject();
    return { written: object.toString(), kind: object.constructor.name, stop: parser.bytes.offset(), object };
  } finally {
    Object.assign(PDFObjectParser.prototype, installed);
  }
}

test('names and strings read in one pass are the objects pdf-lib reads', async (t) => {
  const cases = [
    ['a plain name', '/Contents'],
    ['names back to back', '[/A/B/C]'],
    ['a name before each delimiter', '<< /A(x) /B<41> /C[1] /D<</E 1>> /F/G /H%note\n /I>>'],
    ['a name at the end of the input', '/Last'],
    ['the empty name', '[/ /A]'],
    ['#-escapes, valid, lower-case and cut short', '[/A#20B /#41#42 /a#2f /x#2 /y#zz]'],
    ['a name after white space of each kind', '[/A\u0000/B\t/C\n/D\f/E\r/F /G]'],
    ['bytes above 127 in a name', '/Caf\u00e9\u00ff'],
    ['a literal string with nested and escaped parentheses', '(a (b) \\) c \\\\)'],
    ['a literal string at the end of the input', '(end)'],
    ['a hexadecimal string with white space', '<48 65 6C\n6C 6F>'],
    ['a long literal string', `(${'x'.repeat(10000)})`],
    ['a long name', `/${'N'.repeat(10000)}`],
  ];
  for (const [name, text] of cases) {
    await t.test(name, () => {
      const want = parsed(text, stock);
      const got = parsed(text, installed);
      assert.deepEqual({ ...got, object: undefined }, { ...want, object: undefined });
      // Names are pooled: the same object, so comparisons by identity keep working.
      if (got.kind === 'PDFName') assert.equal(got.object, want.object);
    });
  }
});

test('a string longer than any read keeps its bytes: the same text when asked for, written back unchanged', async (t) => {
  const { LONGEST_STRING_READ, writtenStringLength } = await import('../../frontend/src/pdf-lib-strings.js');
  const long = 'x'.repeat(LONGEST_STRING_READ) + '\u00e9\\) (nested)';
  const cases = [
    ['literal', `(${long})`],
    ['hexadecimal', `<${'4a'.repeat(LONGEST_STRING_READ / 2)} 4B>`],
  ];
  for (const [name, text] of cases) {
    await t.test(name, () => {
      const want = parsed(text, stock);
      const got = parsed(text, installed);
      assert.equal(got.stop, want.stop);
      assert.equal(writtenStringLength(got.object), want.object.value.length);
      assert.equal(got.object.value, want.object.value);
      assert.deepEqual(got.object.asBytes(), want.object.asBytes());
      assert.equal(got.object.sizeInBytes(), want.object.sizeInBytes());
      const written = new Uint8Array(got.object.sizeInBytes());
      assert.equal(got.object.copyBytesInto(written, 0), written.length);
      assert.equal(Buffer.from(written).toString('latin1'), text);
    });
  }
});
