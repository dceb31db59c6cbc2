import { useEffect, useState } from "react";
import { appWindow } from "../bridge";

/** Follows the window's maximised state; failures of the window calls are ignored. */
export function useMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let alive = true;
    const ask = () =>
      appWindow.isMaximized().then(
        (m) => alive && setMaximized(m === true),
        () => undefined,
      );
    void ask();
    const stop = appWindow.onResized(() => void ask());
    return () => {
      alive = false;
      stop();
    };
  }, []);
  return maximized;
}
