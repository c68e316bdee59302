// Main-thread work per keystroke in a stamp's name field in the desktop host (WebKitGTK), with a
// PDF open and its stamp shown. Keystrokes come 50 ms apart (a fast typist); while they come, a
// chain of message-channel tasks runs on the page's thread, and every gap in that chain longer than
// 1.5 ms is work the thread did instead (the keystroke's handler, style, layout, painting and the
// canvas). Three figures from the same host, in interleaved rounds:
// - idle: no keystrokes, the frames alone;
// - the editor's keystroke: the field's value grows by a letter and its input event goes to the
//   editor, which stores the record and draws the stamp's picture at the next frame;
// - the redraw as it was per keystroke: the same, plus the stamp's list option written anew and the
//   whole 1997 × 788 artwork composed into the shown stamp canvas at once.
// Run after `make build`: node --import ./tests/support/polyfills.mjs bench/typing.mjs [--rounds N]
import { startXvfb, startHost } from '../tests/desktop/support/host.mjs';
import { makePdf } from '../tests/support/pdf-fixtures.mjs';
import layout from '../frontend/src/stamp-layout.json' with { type: 'json' };
import { median } from './support.mjs';

const argument = (name) => process.argv[process.argv.indexOf(name) + 1];
const rounds = Number(process.argv.includes('--rounds') ? argument('--rounds') : 3) || 3;
const keysPerRound = 40;
const pdf = Buffer.from(await makePdf({ pages: 1 })).toString('base64');

const OPEN = `
  const bytes = Uint8Array.from(atob(PDF), (c) => c.charCodeAt(0));
  document.getElementById('startupDismiss').click();
  const input = document.getElementById('pdf');
  const chosen = new DataTransfer();
  chosen.items.add(new File([bytes], 'typing.pdf', { type: 'application/pdf' }));
  input.files = chosen.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  const status = document.getElementById('status');
  while (!status.textContent.startsWith('Loaded ')) await new Promise((resolve) => setTimeout(resolve, 20));
  return true;`;

// One round of each kind; resolves with the work of every keystroke, in ms, by kind.
const ROUND = `
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  await frame(); await frame();
  const channel = new MessageChannel();
  let running = false;
  let last = 0;
  let busy = 0;
  channel.port1.onmessage = () => {
    const now = performance.now();
    if (now - last > 1.5) busy += now - last;
    last = now;
    if (running) channel.port2.postMessage(0);
  };
  async function measure(keystroke) {
    running = true;
    last = performance.now();
    channel.port2.postMessage(0);
    const work = [];
    for (let key = 0; key < KEYS; key += 1) {
      busy = 0;
      keystroke(key);
      await new Promise((resolve) => setTimeout(resolve, 50));
      work.push(busy);
    }
    running = false;
    await new Promise((resolve) => setTimeout(resolve, 20));
    return work;
  }

  const field = document.getElementById('approver');
  const type = (key) => {
    field.value = field.value.length >= 60 ? '' : field.value + 'abcdefghij'[key % 10];
    field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText' }));
  };

  // The composition as it ran on every keystroke: the canvas reset to its size, the template,
  // the cleared hints and statement, the stretched statement and the three fitted texts.
  const template = new Image();
  template.src = 'assets/stamp.png';
  await template.decode();
  const canvas = document.getElementById('stampCanvas');
  const sizes = new Map();
  const fitted = (ctx, text, slot) => {
    const key = slot.startPx + ' ' + text;
    if (!sizes.has(key)) {
      let size = slot.startPx;
      ctx.font = '700 ' + size + 'px Arial';
      while (ctx.measureText(text).width > slot.maxWidth && size > LAYOUT.minFontPx) ctx.font = '700 ' + (size -= 1) + 'px Arial';
      sizes.set(key, size);
    }
    return sizes.get(key);
  };
  const stampDate = (value) => value ? value.slice(5, 7) + '/' + value.slice(8, 10) + '/' + value.slice(0, 4) : '';
  const composeWhole = () => {
    canvas.width = LAYOUT.width;
    canvas.height = LAYOUT.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(template, 0, 0);
    for (const rect of Object.values(LAYOUT.clearedRects)) ctx.clearRect(...rect);
    ctx.drawImage(template, ...LAYOUT.statementSource, ...LAYOUT.statementTarget);
    ctx.fillStyle = LAYOUT.ink;
    const texts = [
      [stampDate(document.getElementById('until').value), LAYOUT.textSlots.until],
      [field.value.trim(), LAYOUT.textSlots.approver],
      [stampDate(document.getElementById('authorized').value), LAYOUT.textSlots.authorized],
    ];
    for (const [text, slot] of texts) {
      ctx.font = '700 ' + fitted(ctx, text, slot) + 'px Arial';
      ctx.fillText(text, slot.x, slot.y);
    }
  };
  const option = document.getElementById('selection').selectedOptions[0];

  return {
    idle: await measure(() => {}),
    editor: await measure(type),
    before: await measure((key) => {
      type(key);
      option.textContent = option.textContent;
      composeWhole();
    }),
  };`;

const xvfb = await startXvfb();
const work = { idle: [], editor: [], before: [] };
try {
  const host = await startHost({ xvfb });
  try {
    await host.waitForEvent('load-finished', 120000);
    await host.evaluate(`const PDF = ${JSON.stringify(pdf)};\n${OPEN}`);
    for (let round = 0; round < rounds; round += 1) {
      const measured = await host.evaluate(`const KEYS = ${keysPerRound}; const LAYOUT = ${JSON.stringify(layout)};\n${ROUND}`);
      for (const kind of Object.keys(work)) work[kind].push(...measured[kind]);
    }
  } finally {
    await host.stop();
  }
} finally {
  await xvfb.stop();
}

const idle = median(work.idle);
const show = (kind) => `${median(work[kind]).toFixed(1)} ms (${Math.max(0, median(work[kind]) - idle).toFixed(1)} ms above idle)`;
console.log(`main-thread work per keystroke in the desktop host, median of ${rounds} × ${keysPerRound} keystrokes 50 ms apart`
  + ' (the machine is shared: compare the figures of the same run)');
console.log(`  idle (frames alone):                           ${idle.toFixed(1)} ms per 50 ms`);
console.log(`  the editor's keystroke:                        ${show('editor')}`);
console.log(`  the redraw as it was (whole artwork, option):  ${show('before')}`);
