// Turns a drawn stamp canvas into an image object of the document being stamped.
// The save draws every record on one off-screen canvas and embeds each drawing anew.

// The save's off-screen canvas. It reads its pixels back, so it is made for that from
// its first context on.
export function createStampCanvas() {
  const canvas = document.createElement('canvas');
  canvas.getContext('2d', { willReadFrequently: true });
  return canvas;
}

// Embeds what the canvas shows now into `pdfDocument`; resolves to an image whose
// `doc` is that document and whose `ref` names the image object.
export async function embedStampArtwork(pdfDocument, canvas) {
  return pdfDocument.embedPng(canvas.toDataURL('image/png'));
}
