// Reading and writing the operator syntax of PDF page content streams: just enough
// to tell what existing content does to the graphics-state stack, to recognise a
// stamp's drawing stream, and to write numbers a PDF reader accepts.

const WHITE_SPACE = new Set([0x00, 0x09, 0x0a, 0x0c, 0x0d, 0x20]);
const DELIMITERS = new Set([0x28, 0x29, 0x3c, 0x3e, 0x5b, 0x5d, 0x7b, 0x7d, 0x2f, 0x25]);
const NON_OPERATOR_KEYWORDS = new Set(['true', 'false', 'null']);

const isWhite = (byte) => WHITE_SPACE.has(byte);
const isRegular = (byte) => !WHITE_SPACE.has(byte) && !DELIMITERS.has(byte);

function latin1(bytes, start, end) {
  let text = '';
  for (let i = start; i < end; i += 1) text += String.fromCharCode(bytes[i]);
  return text;
}

// Skips an inline image's binary data, which begins after `ID` and one white-space
// byte and ends at an `EI` that stands between white space and white space (or the end).
function skipInlineImageData(bytes, start) {
  let i = start + 1;
  while (i + 1 < bytes.length) {
    if (
      bytes[i] === 0x45 && bytes[i + 1] === 0x49 &&
      isWhite(bytes[i - 1]) &&
      (i + 2 === bytes.length || isWhite(bytes[i + 2]) || DELIMITERS.has(bytes[i + 2]))
    ) {
      return i;
    }
    i += 1;
  }
  return bytes.length;
}

function skipLiteralString(bytes, start) {
  let depth = 0;
  let i = start;
  while (i < bytes.length) {
    const byte = bytes[i];
    if (byte === 0x5c) {
      i += 2;
      continue;
    }
    if (byte === 0x28) depth += 1;
    else if (byte === 0x29) {
      depth -= 1;
      if (depth === 0) return i + 1;
    }
    i += 1;
  }
  return bytes.length;
}

/**
 * Calls `visit(name, operands)` for every operator of a content stream's decoded
 * bytes. Operands are kept as { kind, text } for numbers and names and as { kind }
 * for everything else, which is all the callers here need.
 */
export function forEachOperator(bytes, visit) {
  let operands = [];
  let i = 0;
  const n = bytes.length;
  while (i < n) {
    const byte = bytes[i];
    if (isWhite(byte)) {
      i += 1;
    } else if (byte === 0x25) {
      while (i < n && bytes[i] !== 0x0a && bytes[i] !== 0x0d) i += 1;
    } else if (byte === 0x28) {
      i = skipLiteralString(bytes, i);
      operands.push({ kind: 'string' });
    } else if (byte === 0x3c && bytes[i + 1] === 0x3c) {
      i += 2;
      operands.push({ kind: 'dict-start' });
    } else if (byte === 0x3e && bytes[i + 1] === 0x3e) {
      i += 2;
      operands.push({ kind: 'dict-end' });
    } else if (byte === 0x3c) {
      while (i < n && bytes[i] !== 0x3e) i += 1;
      i += 1;
      operands.push({ kind: 'string' });
    } else if (byte === 0x2f) {
      const start = i;
      i += 1;
      while (i < n && isRegular(bytes[i])) i += 1;
      operands.push({ kind: 'name', text: latin1(bytes, start + 1, i) });
    } else if (DELIMITERS.has(byte)) {
      operands.push({ kind: 'delimiter' });
      i += 1;
    } else {
      const start = i;
      while (i < n && isRegular(bytes[i])) i += 1;
      const word = latin1(bytes, start, i);
      if (/^[+-]?(\d+\.?\d*|\.\d+)$/.test(word)) {
        operands.push({ kind: 'number', text: word });
      } else if (NON_OPERATOR_KEYWORDS.has(word)) {
        operands.push({ kind: 'keyword' });
      } else {
        visit(word, operands);
        operands = [];
        if (word === 'ID') i = skipInlineImageData(bytes, i);
      }
    }
  }
}

/**
 * How a page's content, taken as one sequence of streams, uses the graphics-state
 * stack: the lowest depth it reaches (negative when it restores more than it saved),
 * the depth it ends at, and whether any operator other than q and Q runs outside
 * every save-restore pair (which may leave the state changed for what follows).
 */
export function graphicsStateNesting(streams) {
  let depth = 0;
  let lowest = 0;
  let changesOutside = false;
  for (const bytes of streams) {
    forEachOperator(bytes, (name) => {
      if (name === 'q') {
        depth += 1;
      } else if (name === 'Q') {
        depth -= 1;
        lowest = Math.min(lowest, depth);
      } else if (depth <= 0) {
        changesOutside = true;
      }
    });
  }
  return { lowest, end: depth, changesOutside };
}

/**
 * The name of the XObject that the bytes paint when they do nothing but paint it inside a
 * save-restore pair after placing it with `cm` operators (the shape of a stamp's drawing
 * stream); null for any other content.
 */
export function stampDrawingImage(bytes) {
  const ops = [];
  forEachOperator(bytes, (name, operands) => ops.push({ name, operands }));
  if (ops.length < 3) return null;
  const first = ops[0];
  const last = ops[ops.length - 1];
  const paint = ops[ops.length - 2];
  if (first.name !== 'q' || first.operands.length !== 0) return null;
  if (last.name !== 'Q' || last.operands.length !== 0) return null;
  if (paint.name !== 'Do' || paint.operands.length !== 1 || paint.operands[0].kind !== 'name') return null;
  const placed = ops.slice(1, -2).every(
    (op) => op.name === 'cm' && op.operands.length === 6 && op.operands.every((o) => o.kind === 'number'),
  );
  return placed ? paint.operands[0].text : null;
}

/** True when the bytes have the shape of a stamp's drawing stream (see stampDrawingImage). */
export function isStampDrawing(bytes) {
  return stampDrawingImage(bytes) !== null;
}

/** The names that `Do` operators of the content paint. */
export function paintedNames(bytes) {
  const names = new Set();
  forEachOperator(bytes, (name, operands) => {
    const operand = operands[operands.length - 1];
    if (name === 'Do' && operand?.kind === 'name') names.add(operand.text);
  });
  return names;
}

/**
 * A number in PDF's plain decimal notation, which has no exponent form: the shortest
 * digits that read back as the same double, with the exponent written out as zeros.
 */
export function formatPdfNumber(value) {
  if (typeof value !== 'number' || !Number.isFinite(value)) {
    throw new RangeError(`Cannot write ${String(value)} as a PDF number`);
  }
  if (value === 0) return '0';
  const text = String(value);
  const match = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
  if (!match) return text;
  const [, sign, lead, fraction = '', exponentText] = match;
  const digits = lead + fraction;
  const exponent = Number(exponentText);
  if (exponent < 0) return `${sign}0.${'0'.repeat(-exponent - 1)}${digits}`;
  return sign + digits + '0'.repeat(exponent - fraction.length);
}
