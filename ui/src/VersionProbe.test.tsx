import { render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { VersionProbe } from "./VersionProbe";

function stubBridge(invoke: (cmd: string, args: Record<string, unknown>) => Promise<unknown>) {
  const spy = vi.fn(invoke);
  window.__PARVO__ = { invoke: spy, listen: () => () => {} };
  return spy;
}

afterEach(() => {
  delete window.__PARVO__;
});

describe("VersionProbe", () => {
  it("asks for the tool versions once and shows the answer", async () => {
    const spy = stubBridge(async () => ({ claudecode: "2.1.3", codex: null }));
    render(<VersionProbe />);
    const shown = await screen.findByTestId("versions");
    expect(shown).toHaveAttribute("data-state", "ok");
    expect(JSON.parse(shown.textContent ?? "")).toEqual({ claudecode: "2.1.3", codex: null });
    expect(spy).toHaveBeenCalledTimes(1);
    expect(spy).toHaveBeenCalledWith("get_tool_versions", {});
  });

  it("shows a failure text unchanged, as text rather than markup", async () => {
    stubBridge(() => Promise.reject("版本探测失败: <b>boom</b>"));
    const { container } = render(<VersionProbe />);
    const shown = await screen.findByTestId("versions");
    expect(shown).toHaveAttribute("data-state", "failed");
    expect(shown.textContent).toBe("版本探测失败: <b>boom</b>");
    expect(container.querySelector("b")).toBeNull();
  });

  it("reports a missing bridge instead of hanging", async () => {
    render(<VersionProbe />);
    expect(await screen.findByTestId("versions")).toHaveTextContent("bridge unavailable");
  });

  it("shows an answer that looks like markup as text", async () => {
    stubBridge(async () => ({ claudecode: "<img src=x onerror=alert(1)>" }));
    const { container } = render(<VersionProbe />);
    await screen.findByTestId("versions");
    expect(container.querySelector("img")).toBeNull();
  });
});
