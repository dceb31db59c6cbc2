import { useCallback } from "react";

/** Longer than the dialogs' entrance animations (0.2 s and 0.22 s). */
export const entranceMs = 400;

/**
 * A ref that gives its element the animation class `className` when it
 * appears and takes it away once the animation has had its time. An animation
 * that the engine never starts (WebKitGTK's compositor can leave an
 * accelerated one pending at its first frame) would otherwise hold a dialog
 * at opacity 0 for good, undrawn, while its backdrop still takes every click.
 * The class is set on the element itself, not through state: nothing
 * re-renders when it goes.
 */
export function useEntrance(className: string): (element: HTMLElement | null) => (() => void) | undefined {
  return useCallback(
    (element: HTMLElement | null) => {
      if (!element) return undefined;
      element.classList.add(className);
      const timer = setTimeout(() => element.classList.remove(className), entranceMs);
      return () => clearTimeout(timer);
    },
    [className],
  );
}
