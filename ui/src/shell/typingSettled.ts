// WebKitGTK sends key and mouse events to the page in separate queues, so a
// click right after fast typing can reach the page before the last keys do.
// An action that reads a typed field first lets those keys arrive.

/** No typed key for this long: the engine's queue of keys has drained. */
export const typingQuietMs = 150;
/** Someone holding a key down does not hold an action up for longer. */
export const typingWaitLimitMs = 1500;

// Typing is what changes a field: a key that only presses a button does not count.
let lastKeyAt = Number.NEGATIVE_INFINITY;
if (typeof document !== "undefined") document.addEventListener("input", () => (lastKeyAt = performance.now()), true);

/**
 * Resolves once no key has come for a moment; null when none came lately,
 * so that the caller goes on at once, in the same task.
 */
export function typingSettled(): Promise<void> | null {
  if (performance.now() - lastKeyAt >= typingQuietMs) return null;
  const start = performance.now();
  return new Promise((resolve) => {
    const check = () => {
      const now = performance.now();
      if (now - lastKeyAt >= typingQuietMs || now - start >= typingWaitLimitMs) resolve();
      else setTimeout(check, typingQuietMs - (now - lastKeyAt));
    };
    check();
  });
}
