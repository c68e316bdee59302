(payload) => {
  // Bytes travel as the raw body; everything else as JSON. Each payload becomes a string or a
  // Uint8Array here, never a Blob, File or FormData, which the web view cannot hand to the host
  // (a custom scheme's handler gets no body for them; seen with WebKitGTK 2.50.6).
  const bytesOf = (value) => {
    // Views of the caller's own memory, never copies: a file of 100 MB stays one buffer here.
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    if (Array.isArray(value) && value.every((n) => Number.isInteger(n) && n >= 0 && n <= 255)) {
      return Uint8Array.from(value);
    }
    return null;
  };
  const bytes = bytesOf(payload);
  if (bytes) return { contentType: 'application/octet-stream', body: bytes, bytes };
  return { contentType: 'application/json', body: JSON.stringify(payload === undefined ? null : payload), bytes: null };
}
