// The page's only way to the backend and to its own window. The window layer
// injects `window.__PARVO__` before the page's script runs.

export interface ParvoInternals {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __PARVO__?: ParvoInternals;
  }
}

function internals(): ParvoInternals {
  const p = window.__PARVO__;
  if (!p) throw new Error("bridge unavailable");
  return p;
}

/** Runs a backend command; rejects with the command's failure text unchanged. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return internals().invoke(cmd, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e instanceof Error ? e.message : String(e));
  }
}

function windowOp<T = void>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(`plugin:window|${op}`, args);
}

/** Operations on the page's own window, each checked against its permissions. */
export const appWindow = {
  isMaximized: () => windowOp<boolean>("is_maximized"),
  minimize: () => windowOp("minimize"),
  maximize: () => windowOp("maximize"),
  unmaximize: () => windowOp("unmaximize"),
  toggleMaximize: () => windowOp("toggle_maximize"),
  setSize: (width: number, height: number) => windowOp("set_size", { width, height }),
  center: () => windowOp("center"),
  destroy: () => windowOp("destroy"),
  startDragging: () => windowOp("start_dragging"),
  /** Calls `handler` after every resize; returns the function that stops it. */
  onResized(handler: (size: { width: number; height: number }) => void): () => void {
    try {
      return internals().listen("window-resized", (p) => handler(p as { width: number; height: number }));
    } catch {
      return () => {};
    }
  },
};
