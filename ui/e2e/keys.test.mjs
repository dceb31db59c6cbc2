// Which line a typed key goes to, seen from a relay stub that the built page
// is pointed at: on the official route the official key never reaches it.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, test } from "node:test";
import { builtPageInChromium, openStubbedPage, settled, toolRow as row } from "./support.mjs";

const chromium = builtPageInChromium();
const seen = [];
let relay, relayBase;

before(async () => {
  relay = createServer((req, res) => {
    seen.push({ method: req.method, path: new URL(req.url, "http://x").pathname, headers: req.headers });
    const cors = { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "*", "Access-Control-Allow-Methods": "GET, POST, OPTIONS" };
    if (req.method === "OPTIONS") return res.writeHead(204, cors).end();
    const body = req.url.endsWith("/api/pricing")
      ? { data: [{ model_name: "claude-opus-4-8", enable_groups: ["default"] }] }
      : { data: [{ id: "claude-sonnet-5" }] };
    res.writeHead(200, { ...cors, "Content-Type": "application/json" }).end(JSON.stringify(body));
  });
  await new Promise((r) => relay.listen(0, "127.0.0.1", r));
  relayBase = `http://127.0.0.1:${relay.address().port}/v1`;
});
after(() => new Promise((r) => relay.close(r)));

const withKey = (key) => seen.filter((s) => JSON.stringify(s.headers).includes(key));

async function claudeDialog() {
  const answers = {
    get_tool_runtime_state: { relayBaseUrl: relayBase, relayEndpoints: [relayBase], tools: [row("claude", "Claude Code", "CLI Code", { hasOfficial: true })] },
    get_tool_versions: [],
    tool_env_conflicts: [],
    get_claude_roles: { roles: [], fromFile: false },
    "plugin:window|is_maximized": false,
  };
  const opened = await openStubbedPage(chromium.browser, chromium.site, { answers });
  await opened.page.locator('[data-tool="claude"]').click();
  await opened.page.getByRole("dialog").waitFor();
  await settled(opened.page);
  return opened;
}

test("on the official route the model list sends the official key nowhere near the relay", async () => {
  const { page, context } = await claudeDialog();
  try {
    await page.getByRole("tab", { name: "官方接口" }).click();
    await page.getByLabel("密钥").fill("sk-ant-official");
    seen.length = 0;
    await page.getByRole("button", { name: "获取模型列表" }).click();
    await page.getByRole("status").waitFor();
    assert.deepEqual(withKey("sk-ant-official"), []);
    assert.deepEqual(seen.filter((s) => s.method !== "OPTIONS" && s.path !== "/api/pricing"), [], "only the public pricing list is asked");
  } finally {
    await context.close();
  }
});

test("on the relay route the same action takes the relay key to the relay", async () => {
  const { page, context } = await claudeDialog();
  try {
    await page.getByLabel("密钥").fill("sk-relay");
    seen.length = 0;
    await page.getByRole("button", { name: "获取模型列表" }).click();
    await page.getByRole("status").getByText("已获取 1 个模型").waitFor();
    assert.deepEqual(withKey("sk-relay").map((s) => `${s.method} ${s.path}`), ["GET /v1/models"]);
  } finally {
    await context.close();
  }
});
