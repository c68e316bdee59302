// The page's side of the bridge: every operation goes to the host as one request and comes back
// as its result or its error value. Rendered once per run; the values in capitals are filled in.
(() => {
  'use strict';
  if (window.__VELM_BRIDGE__) return;

  const encodeMessage = __VELM_MESSAGE_ENCODER__;
  const osName = __VELM_OS_NAME__;
  // The host's operation that hands out the data of a bridge channel; this page opens none.
  const channelDataCommand = __VELM_CHANNEL_DATA_COMMAND__;
  const invokeKey = __VELM_INVOKE_KEY__;
  const bridgeBase = __VELM_BRIDGE_BASE__;

  // Taken now, so later changes to the page's globals cannot redirect the bridge or read what
  // it sends.
  const sendFetch = window.fetch.bind(window);
  const toJson = JSON.stringify;
  // The web view's own message channel: WebKit's handler answers each message itself; WebView2's
  // posts its answers back as messages, matched to the request by an id.
  const handlers = window.webkit && window.webkit.messageHandlers;
  const webkitChannel = handlers && handlers.velmBridge;
  const chromeChannel = window.chrome && window.chrome.webview;
  const messageChannel = webkitChannel || chromeChannel;
  let postToChannel;
  if (webkitChannel) {
    const post = webkitChannel.postMessage.bind(webkitChannel);
    postToChannel = (message) => post(toJson(message));
  } else if (chromeChannel) {
    const post = chromeChannel.postMessage.bind(chromeChannel);
    const waiting = new Map();
    let lastId = 0;
    chromeChannel.addEventListener('message', (event) => {
      const reply = event.data;
      const settled = reply && waiting.get(reply.id);
      if (!settled) return;
      waiting.delete(reply.id);
      settled(reply);
    });
    // The id goes first, before the key: the host answers a message whose key it refuses by
    // this id without reading the rest.
    postToChannel = (message) => new Promise((resolve) => {
      const id = ++lastId;
      const sent = { __proto__: null, id };
      for (const name of Object.keys(message)) sent[name] = message[name];
      waiting.set(id, resolve);
      post(toJson(sent));
    });
  }
  // Where the host filters bridge requests before they leave the web process (WebKitGTK), each
  // request of this script is announced to the filter with the key, and any other is cancelled
  // there. Taken away at once: no page script may announce a request.
  const announce = typeof window.velmBridgeAnnounce === 'function' ? window.velmBridgeAnnounce : null;
  delete window.velmBridgeAnnounce;
  const reserved = new Set(['content-type', 'velm-invoke-key']);

  // Named headers as [lower-case name, text] pairs; the bridge's own headers cannot be replaced.
  const namedHeaders = (headers) => {
    if (!headers) return [];
    const entries = typeof headers.entries === 'function' && !Array.isArray(headers)
      ? Array.from(headers.entries())
      : Array.isArray(headers) ? headers : Object.entries(headers);
    return entries
      .map(([name, value]) => [String(name).toLowerCase(), String(value)])
      .filter(([name]) => !reserved.has(name));
  };

  const settle = (marker, value) => {
    if (marker === 'ok') return value;
    throw value;
  };

  // Everything that carries the key is built without a prototype: a setter or getter that a page
  // script puts on Object.prototype (or its toJSON) never runs on it.
  const overFetch = async (command, message, headers) => {
    const sent = { __proto__: null };
    for (const [name, value] of headers) sent[name] = value;
    sent['Content-Type'] = message.contentType;
    sent['Velm-Invoke-Key'] = invokeKey;
    // Only a request that never reached the host may be sent again on the other channel.
    const address = bridgeBase + '/' + encodeURIComponent(command);
    let response;
    try {
      if (announce) announce(invokeKey, address);
      response = await sendFetch(address, { __proto__: null, method: 'POST', body: message.body, headers: sent });
    } catch (unreachable) {
      return { unreachable };
    }
    const marker = response.headers.get('Velm-Answer');
    const text = await response.text();
    const value = text === '' ? null : JSON.parse(text);
    return { answer: settle(marker === 'ok' || marker === 'error' ? marker : 'error', value) };
  };

  const overMessageChannel = async (command, message, headers) => {
    const payload = message.bytes ? Array.from(message.bytes) : JSON.parse(message.body);
    const reply = await postToChannel({
      __proto__: null, command, key: invokeKey, headers, payload,
    });
    return settle(reply.answer, reply.value);
  };

  // Every call tries the scheme first: the channel carries bytes as a list of numbers, many
  // times slower and larger, so it takes only the call whose fetch failed.
  const invoke = async (command, payload, options) => {
    const message = encodeMessage(payload);
    const headers = namedHeaders(options && options.headers);
    const sent = await overFetch(String(command), message, headers);
    if (!sent.unreachable) return sent.answer;
    if (!messageChannel) throw sent.unreachable;
    return overMessageChannel(String(command), message, headers);
  };

  Object.defineProperty(window, '__VELM_BRIDGE__', {
    value: Object.freeze({ invoke, os: osName, channelDataCommand }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
