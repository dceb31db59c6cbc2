import { act, render, type RenderResult } from "@testing-library/react";
import type { ReactElement } from "react";
import { ToolsProvider, useTools, type ToolsContextValue } from "../state/ToolsProvider";

/** Renders the provider alone and hands out its latest value. */
export function renderProvider() {
  let latest: ToolsContextValue | null = null;
  function Probe() {
    latest = useTools();
    return null;
  }
  const view = render(
    <ToolsProvider>
      <Probe />
    </ToolsProvider>,
  );
  return {
    view,
    get: () => latest!,
    /** Runs an action of the provider and lets its effects settle. */
    run: async (f: (v: ToolsContextValue) => unknown) => {
      await act(async () => {
        await f(latest!);
      });
    },
  };
}

export async function flush(times = 5) {
  for (let i = 0; i < times; i++) await act(async () => {});
}

/**
 * Renders inside an async act(): the provider's start (stored keys read, the
 * first commands answered) then settles within act() rather than after it.
 */
export async function renderSettled(ui: ReactElement): Promise<RenderResult> {
  let view!: RenderResult;
  await act(async () => {
    view = render(ui);
  });
  await flush();
  return view;
}
