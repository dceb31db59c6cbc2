// The window layer's bridge script (src/host/bridge_init.js): calls go out as
// one JSON message each; __reply settles them and __emit reaches listeners.
import { readFileSync } from "node:fs";
import { URL as NodeURL, fileURLToPath } from "node:url";
import { beforeAll, describe, expect, it, vi } from "vitest";
import type { ParvoInternals } from "./bridge";

const script = readFileSync(fileURLToPath(new NodeURL("../../src/host/bridge_init.js", import.meta.url)), "utf8");
const posted: string[] = [];

type Host = ParvoInternals & {
  __reply(id: number, ok: boolean, jsonText: string): void;
  __emit(event: string, payload: unknown): void;
};
let host: Host;

beforeAll(() => {
  (window as unknown as { webkit: unknown }).webkit = {
    messageHandlers: { parvo: { postMessage: (m: string) => posted.push(m) } },
  };
  new Function(script)();
  host = window.__PARVO__ as Host;
});

function lastCall(): { id: number; cmd: string; args: unknown } {
  return JSON.parse(posted[posted.length - 1]);
}

describe("bridge script", () => {
  it("posts each call as one JSON message with its own id", () => {
    void host.invoke("get_tool_versions", {});
    const first = lastCall();
    void host.invoke("launch_tool", { toolId: "codex" });
    const second = lastCall();
    expect(first).toMatchObject({ cmd: "get_tool_versions", args: {} });
    expect(second).toMatchObject({ cmd: "launch_tool", args: { toolId: "codex" } });
    expect(second.id).not.toBe(first.id);
  });

  it("resolves with the parsed value and rejects with the failure text unchanged", async () => {
    const ok = host.invoke("is_tool_installed", { toolId: "codex" });
    const okId = lastCall().id;
    const bad = host.invoke("launch_tool", {});
    const badId = lastCall().id;
    host.__reply(badId, false, JSON.stringify("不支持的工具"));
    host.__reply(okId, true, "[1,{\"a\":null}]");
    await expect(ok).resolves.toEqual([1, { a: null }]);
    await expect(bad).rejects.toBe("不支持的工具");
  });

  it("settles a call once; a reply for an unknown id is ignored", async () => {
    const p = host.invoke("diagnose", {});
    const id = lastCall().id;
    host.__reply(id, true, "true");
    host.__reply(id, false, JSON.stringify("late"));
    host.__reply(99999, true, "true");
    await expect(p).resolves.toBe(true);
  });

  it("delivers events to listeners until they unlisten", () => {
    const seen = vi.fn();
    const stop = host.listen("window-resized", seen);
    host.__emit("window-resized", { width: 900, height: 560 });
    stop();
    host.__emit("window-resized", { width: 1160, height: 680 });
    host.__emit("other", {});
    expect(seen).toHaveBeenCalledExactlyOnceWith({ width: 900, height: 560 });
  });

  it("cannot be replaced by the page", () => {
    expect(() => {
      (window as unknown as { __PARVO__: unknown }).__PARVO__ = {};
    }).toThrow();
    expect(window.__PARVO__).toBe(host);
  });
});
