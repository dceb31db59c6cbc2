import { useCallback, useEffect, useRef, type RefObject } from "react";
import { syncInert, topmostPanel } from "./inertOutside";

const focusable = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

function tabStops(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll<HTMLElement>(focusable)].filter(
    (e) => !(e as HTMLButtonElement).disabled && e.tabIndex >= 0 && e.getClientRects().length > 0,
  );
}

/**
 * Keeps the keyboard inside an open dialog: the panel takes the focus when it
 * opens, Tab and Shift+Tab go round its controls, Escape calls `onEscape`,
 * and the focus goes back to whatever had it before (the card that opened
 * the dialog) when it closes. The panel needs `data-modal` and tabIndex -1.
 * Only the topmost dialog answers the keys, and everything outside it is
 * inert while it is open. Keys are read by `code` as well: WebKitGTK names
 * Shift+Tab "Unidentified" with code "Tab". Keys that an IME takes are left
 * to it.
 */
export function useModal(panel: RefObject<HTMLElement | null>, open: boolean, onEscape: () => void): void {
  const escape = useRef(onEscape);
  escape.current = onEscape;

  useEffect(() => {
    const el = panel.current;
    if (!open || !el) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    el.focus({ preventScroll: true });
    syncInert();

    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || topmostPanel() !== el) return;
      // The IME's key (Escape drops a composition): Chromium names it
      // "Process" and keeps the code that would otherwise close the dialog.
      if (e.isComposing || e.keyCode === 229) return;
      if (e.key === "Escape" || e.code === "Escape") {
        e.preventDefault();
        escape.current();
        return;
      }
      if (e.key !== "Tab" && e.code !== "Tab") return;
      const stops = tabStops(el);
      const active = document.activeElement;
      const inside = active instanceof Node && el.contains(active) && active !== el;
      if (stops.length === 0) {
        e.preventDefault();
        el.focus({ preventScroll: true });
        return;
      }
      const first = stops[0];
      const last = stops[stops.length - 1];
      if (!inside || (e.shiftKey ? active === first : active === last)) {
        e.preventDefault();
        (e.shiftKey ? last : first).focus();
      }
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      syncInert(el);
      const active = document.activeElement;
      const lost = !active || active === document.body || el.contains(active) || !active.isConnected;
      if (opener?.isConnected && lost) opener.focus({ preventScroll: true });
    };
  }, [open, panel]);
}

/** An object ref for useModal that also hands the element to a callback ref (an entrance animation). */
export function usePanelRef<T extends HTMLElement>(
  callback: (el: T | null) => (() => void) | undefined,
): [RefObject<T | null>, (el: T | null) => (() => void) | undefined] {
  const panel = useRef<T | null>(null);
  const join = useCallback(
    (el: T | null) => {
      panel.current = el;
      return callback(el);
    },
    [callback],
  );
  return [panel, join];
}
