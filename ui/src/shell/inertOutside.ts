// Everything outside the topmost open dialog is inert: no key, click or
// focus reaches the page behind it, whatever the engine makes of a key it
// cannot name (WebKitGTK reports Shift+Tab as "Unidentified").

/** Elements this module made inert, so that it never wakes one it did not put to sleep. */
const madeInert = new Set<Element>();
let watcher: MutationObserver | null = null;

/** The open modal drawn over all others (the last in document order, as the shell stacks them), `closing` left out. */
export function topmostPanel(closing: Element | null = null): HTMLElement | null {
  const open = [...document.querySelectorAll<HTMLElement>("[data-modal]")].filter((p) => p !== closing && p.isConnected);
  return open[open.length - 1] ?? null;
}

/** The ancestors of the panel up to the body: their other children are outside. */
function ancestors(panel: Element): Element[] {
  const out: Element[] = [];
  for (let node = panel.parentElement; node; node = node.parentElement) {
    out.push(node);
    if (node === document.body) break;
  }
  return out;
}

function outside(panel: Element): Set<Element> {
  const out = new Set<Element>();
  let inner: Element = panel;
  for (const parent of ancestors(panel)) {
    for (const child of parent.children) {
      // Marked: a toast that tells what the dialog's own action did, and a
      // list the dialog draws beside itself.
      if (child !== inner && !child.hasAttribute("data-over-modal")) out.add(child);
    }
    inner = parent;
  }
  return out;
}

/**
 * Makes everything outside the topmost dialog inert and wakes what no
 * dialog covers any more. `closing` is a panel that is going away but may
 * still stand in the document. Elements added beside the dialog later (a
 * page switched behind it) are caught as they come.
 */
export function syncInert(closing: Element | null = null): void {
  const panel = topmostPanel(closing);
  const want = panel ? outside(panel) : new Set<Element>();
  for (const el of [...madeInert]) {
    if (!want.has(el)) {
      el.removeAttribute("inert");
      madeInert.delete(el);
    }
  }
  for (const el of want) {
    if (!el.hasAttribute("inert")) {
      el.setAttribute("inert", "");
      madeInert.add(el);
    }
  }
  watcher?.disconnect();
  watcher = null;
  if (panel && typeof MutationObserver !== "undefined") {
    watcher = new MutationObserver(() => syncInert());
    for (const a of ancestors(panel)) watcher.observe(a, { childList: true });
  }
}
