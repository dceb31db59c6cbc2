import { useLayoutEffect, useState } from "react";

/** Longer than the dialogs' entrance animations (0.2 s and 0.22 s). */
export const entranceMs = 400;

/**
 * True from the moment `open` turns true until the entrance animation has had
 * its time. A dialog carries its animation classes only meanwhile: an
 * animation that the engine never starts (WebKitGTK's compositor can leave an
 * accelerated one pending at its first frame) would otherwise hold the dialog
 * at opacity 0 for good, undrawn, while its backdrop still takes every click.
 */
export function useEntrance(open: boolean): boolean {
  const [entering, setEntering] = useState(false);
  useLayoutEffect(() => {
    if (!open) return;
    setEntering(true);
    const timer = setTimeout(() => setEntering(false), entranceMs);
    return () => {
      clearTimeout(timer);
      setEntering(false);
    };
  }, [open]);
  return entering;
}
