// Node 20 lacks a few built-ins that pdfjs-dist 6 expects; browsers and WebKitGTK have them.
if (typeof Promise.withResolvers !== 'function') {
  Promise.withResolvers = function withResolvers() {
    let resolve;
    let reject;
    const promise = new this((res, rej) => {
      resolve = res;
      reject = rej;
    });
    return { promise, resolve, reject };
  };
}
// pdfjs-dist 6 hands each font it has read to the page as a buffer cut to its length with
// transferToFixedLength (Node 21); without it every font fails, and a page's operators end
// wherever the first font's failure lands, which differs from one drawing to the next.
if (typeof ArrayBuffer.prototype.transferToFixedLength !== 'function') {
  ArrayBuffer.prototype.transferToFixedLength = function transferToFixedLength(length = this.byteLength) {
    const copy = new ArrayBuffer(length);
    new Uint8Array(copy).set(new Uint8Array(this, 0, Math.min(length, this.byteLength)));
    return copy;
  };
}
