// The bridge script (src/host/bridge_init.js) under WebView2: calls go out
// through chrome.webview, not WebKit's message handler.
import { readFileSync } from "node:fs";
import { URL as NodeURL, fileURLToPath } from "node:url";
import { expect, it } from "vitest";

const script = readFileSync(fileURLToPath(new NodeURL("../../src/host/bridge_init.js", import.meta.url)), "utf8");

it("posts each call to chrome.webview when WebView2 provides it", () => {
  const posted: string[] = [];
  const w = window as unknown as { chrome: unknown; webkit?: unknown };
  w.chrome = { webview: { postMessage: (m: string) => posted.push(m) } };
  delete w.webkit;
  new Function(script)();
  void window.__PARVO__?.invoke("get_tool_versions", {});
  expect(posted).toHaveLength(1);
  expect(JSON.parse(posted[0])).toMatchObject({ cmd: "get_tool_versions", args: {} });
});
