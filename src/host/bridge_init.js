// Injected at document start: the page's one way to the backend and to its
// own window. Calls go out as JSON text to the "parvo" message handler; the
// host answers through __reply and sends events through __emit.
(function () {
  "use strict";
  if (window.__PARVO__) return;
  // WebView2 posts through chrome.webview, WebKitGTK through its handler.
  var channel = window.chrome && window.chrome.webview
    ? window.chrome.webview
    : window.webkit.messageHandlers.parvo;
  var pending = new Map();
  var listeners = new Map();
  // Call ids are unique across page loads: each load numbers its calls after
  // a prefix of its own, so that an answer still on its way to a page that
  // has gone (the engine crashed, the page loaded again) finds no call here
  // and is dropped, instead of settling a new call of the same number. The
  // ids stay integers within 2^53, as the host reads them.
  var perLoad = 2097152; // 2^21 calls, then a new prefix
  var prefix = 0;
  var count = perLoad;

  function newPrefix() {
    var c = window.crypto;
    if (c && c.getRandomValues) return (c.getRandomValues(new Uint32Array(1))[0] >>> 1) || 1;
    return Math.floor(Math.random() * 2147483647) + 1;
  }

  function nextId() {
    if (count >= perLoad) {
      prefix = newPrefix();
      count = 0;
    }
    count += 1;
    return prefix * perLoad + count;
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId();
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        // The id goes first: the host reads it even from a message that its
        // JSON reader refuses (a lone surrogate), and answers the call.
        channel.postMessage(
          JSON.stringify({ id: id, cmd: String(cmd), args: args === undefined ? {} : args }));
      } catch (e) {
        pending.delete(id);
        reject(String(e));
      }
    });
  }

  function listen(event, handler) {
    var set = listeners.get(event);
    if (!set) {
      set = new Set();
      listeners.set(event, set);
    }
    // Wrapped so that the same handler listened twice is removed once per call.
    var entry = function (payload) { handler(payload); };
    set.add(entry);
    return function () { set.delete(entry); };
  }

  function reply(id, ok, jsonText) {
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    var value;
    try {
      value = JSON.parse(jsonText);
    } catch (e) {
      value = jsonText;
    }
    if (ok) call.resolve(value);
    else call.reject(value);
  }

  function emit(event, payload) {
    var set = listeners.get(event);
    if (!set) return;
    Array.from(set).forEach(function (handler) {
      try {
        handler(payload);
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    });
  }

  Object.defineProperty(window, "__PARVO__", {
    value: Object.freeze({ invoke: invoke, listen: listen, __reply: reply, __emit: emit }),
    writable: false,
    configurable: false,
  });
})();
