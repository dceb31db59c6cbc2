// jsdom lacks IndexedDB and WebCrypto's subtle interface; tests that touch
// the protected key store get node's implementations.
import "fake-indexeddb/auto";
import { webcrypto } from "node:crypto";

if (!globalThis.crypto?.subtle) {
  Object.defineProperty(globalThis, "crypto", { value: webcrypto, configurable: true });
}

// jsdom lays nothing out and has no scrolling of an element into view.
if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => undefined;
