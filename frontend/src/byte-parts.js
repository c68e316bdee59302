// Bytes put together from parts, for the updates the editor appends to a file.

/** The parts, Uint8Arrays, one after the other in one new array. */
export function joinedBytes(parts) {
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/** A text of ASCII characters as its bytes. */
export const asciiBytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
