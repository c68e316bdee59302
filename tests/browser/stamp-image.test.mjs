// The save's stamp images, made in the page by the page's own modules and workers: the objects
// written from the canvas's pixels hold the same samples and dictionaries as pdf-lib's embedding
// of the same canvas's PNG export, and a worker that fails fails the save with its reason.
import test from 'node:test';
import assert from 'node:assert/strict';
import { PDFDocument, PDFName, PDFRawStream, PDFRef, decodePDFRawStream } from 'pdf-lib';
import { openApp } from '../support/browser.mjs';
import { stampHarnessScript } from '../support/stamp-image-harness.mjs';

const harness = await stampHarnessScript();

async function openHarness(t) {
  const app = await openApp();
  t.after(() => app.close());
  await app.page.evaluate(harness);
  await app.page.evaluate(() => globalThis.stampHarness.ready());
  return app;
}

// A dictionary as [key, value] texts in written order, its soft mask reference replaced.
function describe(stream) {
  return [...stream.dict.entries()].map(([key, value]) => [
    key.asString(),
    value instanceof PDFRef ? 'ref' : value.toString(),
  ]);
}

function imageOf(doc, objectNumber) {
  const image = doc.context.lookup(PDFRef.of(objectNumber), PDFRawStream);
  const maskRef = image.dict.get(PDFName.of('SMask'));
  const mask = maskRef && doc.context.lookup(maskRef, PDFRawStream);
  return {
    dict: describe(image),
    colour: Buffer.from(decodePDFRawStream(image).decode()),
    maskDict: mask && describe(mask),
    alpha: mask && Buffer.from(decodePDFRawStream(mask).decode()),
  };
}

test('the image objects made from the pixels equal the embedding of the PNG export', async (t) => {
  const { page } = await openHarness(t);
  const drawings = [
    { name: 'stamp with dates and a name', values: { until: '2025-12-31', approver: 'Jane Q. Approver', authorized: '2024-03-15' } },
    { name: 'stamp with a long non-ASCII name', values: { until: '2030-01-02', approver: 'Ærøskøbing Ünïcødé Żółć ' + 'W'.repeat(40), authorized: '1999-07-04' } },
    // Translucent ink over a transparent canvas: colour samples that a premultiplied store rounds.
    { name: 'translucent ink', paint: { fill: 'rgba(200, 100, 37, 0.37)' } },
    { name: 'opaque canvas, no soft mask', paint: { fill: '#2a7f3c', opaque: true } },
  ];
  const result = await page.evaluate(async (drawings) => {
    const { PDFDocument, drawStampArtwork, createStampCanvas, routes, toBase64 } = globalThis.stampHarness;
    const doc = await PDFDocument.create();
    doc.addPage();
    const canvas = createStampCanvas();
    const pairs = [];
    for (const { values, paint } of drawings) {
      if (values) {
        drawStampArtwork(canvas, values);
      } else {
        canvas.width = 1997;
        canvas.height = 788;
        const ctx = canvas.getContext('2d');
        ctx.fillStyle = paint.fill;
        if (paint.opaque) ctx.fillRect(0, 0, 1997, 788);
        else for (let x = 0; x < 1997; x += 97) ctx.fillRect(x, (x * 3) % 700, 61, 88);
      }
      const png = await routes.png(doc, canvas);
      const fast = await routes.fast(doc, canvas);
      if (fast.doc !== doc) throw new Error('the image names another document');
      pairs.push({ png: png.ref.objectNumber, fast: fast.ref.objectNumber });
    }
    return { pairs, pdf: toBase64(await doc.save({ updateFieldAppearances: false })) };
  }, drawings);

  const doc = await PDFDocument.load(Buffer.from(result.pdf, 'base64'));
  for (const [i, { png, fast }] of result.pairs.entries()) {
    const { name, paint } = drawings[i];
    const want = imageOf(doc, png);
    const got = imageOf(doc, fast);
    assert.notEqual(png, fast, name);
    assert.deepEqual(got.dict, want.dict, `${name}: image dictionary`);
    assert.equal(got.colour.length, 1997 * 788 * 3, `${name}: colour samples`);
    assert.ok(got.colour.equals(want.colour), `${name}: colour samples equal`);
    if (paint?.opaque) {
      assert.equal(got.maskDict, undefined, `${name}: no soft mask`);
      assert.equal(want.maskDict, undefined, `${name}: pdf-lib writes none either`);
      continue;
    }
    assert.deepEqual(got.maskDict, want.maskDict, `${name}: soft mask dictionary`);
    assert.ok(got.alpha.equals(want.alpha), `${name}: alpha samples equal`);
  }
  // The dictionaries themselves, as the stored form has them.
  const stamp = imageOf(doc, result.pairs[0].fast);
  assert.deepEqual(stamp.dict.map(([key]) => key), ['/Type', '/Subtype', '/BitsPerComponent', '/Width', '/Height', '/ColorSpace', '/SMask', '/Filter', '/Length']);
  assert.deepEqual(Object.fromEntries(stamp.dict), {
    '/Type': '/XObject', '/Subtype': '/Image', '/BitsPerComponent': '8', '/Width': '1997', '/Height': '788',
    '/ColorSpace': '/DeviceRGB', '/SMask': 'ref', '/Filter': '/FlateDecode', '/Length': Object.fromEntries(stamp.dict)['/Length'],
  });
  assert.deepEqual(Object.fromEntries(stamp.maskDict.filter(([key]) => key !== '/Length')), {
    '/Type': '/XObject', '/Subtype': '/Image', '/Height': '788', '/Width': '1997', '/BitsPerComponent': '8',
    '/ColorSpace': '/DeviceGray', '/Decode': '[ 0 1 ]', '/Filter': '/FlateDecode',
  });
});

// Stamps three drawings and saves; resolves to what the save gave or its failure's message.
const stampThree = () => (async () => {
  const { PDFDocument, drawStampArtwork, createStampCanvas, routes } = globalThis.stampHarness;
  const doc = await PDFDocument.create();
  doc.addPage();
  const canvas = createStampCanvas();
  try {
    for (let n = 1; n <= 3; n += 1) {
      drawStampArtwork(canvas, { until: '2025-12-31', approver: `Approver ${n}`, authorized: '2024-03-15' });
      await routes.fast(doc, canvas);
    }
    return { saved: (await doc.save()).length };
  } catch (failure) {
    return { failure: failure.message };
  }
})();

// The page's workers run `script` in place of the stamp image worker.
const replaceWorkerScript = (script) => {
  const url = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
  const RealWorker = globalThis.Worker;
  globalThis.Worker = class extends RealWorker {
    constructor(_url, options) {
      super(url, options);
    }
  };
};

test('a worker that cannot start or stops fails the save with its reason', async () => {
  const cases = [
    { name: 'worker script does not run', script: 'self.onmessage = (', failure: /^The stamp image worker failed/ },
    {
      name: 'worker throws on a drawing',
      script: 'self.onmessage = () => { throw new Error("out of planes"); };',
      failure: /^The stamp image worker failed: .*out of planes/,
    },
    {
      name: 'compression fails in the worker',
      script: 'self.onmessage = ({ data }) => self.postMessage({ id: data.id, error: "no room" });',
      failure: /^Could not compress the stamp image: no room$/,
    },
  ];
  for (const { name, script, failure } of cases) {
    const app = await openApp();
    try {
      await app.page.evaluate(harness);
      await app.page.evaluate(() => globalThis.stampHarness.ready());
      await app.page.evaluate(replaceWorkerScript, script);
      const outcome = await app.page.evaluate(stampThree);
      assert.equal(outcome.saved, undefined, `${name}: nothing saved`);
      assert.match(outcome.failure, failure, name);
    } finally {
      app.errors.length = 0;
      await app.close();
    }
  }
});
