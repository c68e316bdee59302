// Traps that a hostile page script can set on Object.prototype before it calls the bridge: every
// name the bridge's request objects could reach through the prototype chain, as setters (a member
// assigned on a plain object) and getters (a member read from one: fetch's init members, JSON's
// toJSON). Whatever they see is gathered, to be searched for the per-run key.

// The body of an async function run in the page: sets the traps, calls `plugin:app|name` (over the
// message channel too when `viaChannel`), and returns the answers and every text the traps saw.
export const keyTrapProbe = (viaChannel) => `
  const seen = [];
  const gather = (value, depth = 0) => {
    if (typeof value === 'string') seen.push(value);
    else if (value && typeof value === 'object' && depth < 3) {
      for (const name of Reflect.ownKeys(value)) {
        try { gather(value[name], depth + 1); } catch {}
      }
    }
  };
  const names = ['Velm-Invoke-Key', 'velm-invoke-key', 'Content-Type', 'content-type', 'key', 'command',
    'headers', 'body', 'method', 'signal', 'mode', 'credentials', 'window', 'duplex', 'toJSON', Symbol.iterator];
  for (const name of names) {
    Object.defineProperty(Object.prototype, name, {
      configurable: true,
      get() { gather(this); return undefined; },
      set(value) {
        gather(value);
        gather(this);
        Object.defineProperty(this, name, { value, writable: true, enumerable: true, configurable: true });
      },
    });
  }
  // The traps work: a member set on a plain object meets them.
  const plain = {};
  plain.key = 'trap check';
  const answers = [];
  try {
    answers.push(await window.__VELM_BRIDGE__.invoke('plugin:app|name', {}));
    ${viaChannel ? `answers.push(await window.__VELM_BRIDGE__.invoke('plugin:app|name', {}, { headers: { 'x-note': '\\u20ac' } }));` : ''}
  } finally {
    for (const name of names) delete Object.prototype[name];
  }
  return { answers, seen };`;

// The key is 20 characters of the Z85 alphabet; nothing else the bridge sends has that form.
export const looksLikeKey = (text) => /^[0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]{20}$/.test(text);
