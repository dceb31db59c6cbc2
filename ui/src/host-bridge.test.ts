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

  it("never lets an answer meant for an earlier page load settle a call of the current one", async () => {
    // Each load is the script run anew in a page of its own.
    function load() {
      const sent: string[] = [];
      const page = { webkit: { messageHandlers: { parvo: { postMessage: (m: string) => sent.push(m) } } } } as {
        webkit: unknown;
        crypto?: Crypto;
        __PARVO__?: Host;
      };
      page.crypto = globalThis.crypto;
      new Function("window", script)(page);
      const bridge = page.__PARVO__ as Host;
      return { bridge, idOf: (i: number) => (JSON.parse(sent[i]) as { id: number }).id };
    }
    const seen = new Set<number>();
    const before = load();
    void before.bridge.invoke("get_tool_versions", {});
    void before.bridge.invoke("diagnose", {});
    const oldIds = [before.idOf(0), before.idOf(1)];
    const after = load();
    const current = after.bridge.invoke("get_tool_versions", {});
    const newId = after.idOf(0);
    for (const id of [...oldIds, newId]) {
      expect(Number.isSafeInteger(id)).toBe(true);
      seen.add(id);
    }
    expect(seen.size).toBe(3);
    for (const id of oldIds) after.bridge.__reply(id, true, JSON.stringify("the earlier page's answer"));
    after.bridge.__reply(newId, true, JSON.stringify("its own answer"));
    await expect(current).resolves.toBe("its own answer");
    // Many loads, one call each: no id comes twice.
    const firsts = new Set<number>();
    for (let i = 0; i < 200; i++) {
      const page = load();
      void page.bridge.invoke("diagnose", {});
      firsts.add(page.idOf(0));
    }
    expect(firsts.size).toBe(200);
  });

  it("cannot be replaced by the page", () => {
    expect(() => {
      (window as unknown as { __PARVO__: unknown }).__PARVO__ = {};
    }).toThrow();
    expect(window.__PARVO__).toBe(host);
  });
});
