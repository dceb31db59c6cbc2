// Claude Code itself (the release pinned in claude-code/) on a profile that
// apply_tool_profile wrote through the test driver, against a relay stub.
// PARVO_INVOKE: the driver; PARVO_CLAUDE_CODE: the CLI's native binary.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startClaudeRelayStub, stubReply } from "./claude_relay_stub.mjs";
import { applyToolProfile, describe, freshProfile, removeAll, run, startRefusingProxy } from "./support.mjs";

const invoke = process.env.PARVO_INVOKE;
const claudeCode = process.env.PARVO_CLAUDE_CODE;
const key = "sk-parvo-claude-test";
const model = "claude-sonnet-4-6";  // one this release knows and does not call retired
// The binary starts in about a second; a busy machine stretches that a lot.
const runLimitMs = 300_000;

let stub;
let proxy;
const folders = [];
before(async () => {
  assert.ok(invoke && claudeCode, "PARVO_INVOKE and PARVO_CLAUDE_CODE must be set");
  stub = await startClaudeRelayStub();
  proxy = await startRefusingProxy();
});
after(async () => {
  await stub?.close();
  await proxy?.close();
  removeAll(folders);
});

/** A fresh profile, relay override at the stub, with the relay profile applied. */
async function relayProfile() {
  const p = freshProfile("parvo-claude-code-", `${stub.origin}/v1`, folders);
  await applyToolProfile(invoke, p, { toolId: "claude", key, model, route: "relay", relayBase: `${stub.origin}/v1` });
  return { ...p, settings: join(p.dirs.home, ".claude", "settings.json") };
}

// Print mode, no question asked. The tool's own switches keep it from
// calling home, and a call to any other host goes to the refusing proxy.
function runClaude(p) {
  proxy.attempts.length = 0;
  const env = {
    ...p.env,
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
    DISABLE_TELEMETRY: "1",
    DISABLE_ERROR_REPORTING: "1",
    DISABLE_AUTOUPDATER: "1",
    ...proxy.env,
  };
  return run(claudeCode, ["-p", "hi"], { cwd: p.dirs.project, env, limitMs: runLimitMs });
}

const record = () => JSON.stringify(stub.requests.map((q) => `${q.method} ${q.path}`));

test("the relay profile brings Claude Code's request to the relay with the written token and model", async () => {
  const p = await relayProfile();
  const base = new URL(JSON.parse(readFileSync(p.settings, "utf8")).env.ANTHROPIC_BASE_URL);
  assert.equal(base.origin, stub.origin, "the written base URL is not the relay");

  stub.requests.length = 0;
  const r = await runClaude(p);
  // A settings file the tool refuses is dropped whole: no token, no run.
  assert.equal(r.code, 0, describe(r));
  assert.ok(r.stdout.includes(stubReply), describe(r));
  const messages = stub.requests.filter((q) => q.method === "POST" && q.path === "/v1/messages");
  assert.ok(messages.length >= 1, `no messages request reached the stub: ${record()}`);
  for (const q of stub.requests) {
    assert.equal(q.headers.host, base.host, `${q.method} ${q.path}`);
    assert.ok(q.path.startsWith(`${base.pathname.replace(/\/$/, "")}/v1/`), `not under the written base URL: ${q.path}`);
    assert.equal(q.headers.authorization, `Bearer ${key}`, `${q.method} ${q.path}`);
  }
  for (const q of messages) assert.equal(JSON.parse(q.body).model, model);
  assert.deepEqual(proxy.attempts, [], `the tool wanted another host\n${describe(r)}`);
});

test("without the written token the same profile is not logged in and sends nothing", async () => {
  const p = await relayProfile();
  const settings = JSON.parse(readFileSync(p.settings, "utf8"));
  delete settings.env.ANTHROPIC_AUTH_TOKEN;
  writeFileSync(p.settings, JSON.stringify(settings));

  stub.requests.length = 0;
  const r = await runClaude(p);
  assert.equal(r.code, 1, describe(r));
  assert.match(r.stdout, /Not logged in/, describe(r));
  assert.deepEqual(stub.requests, []);
  assert.deepEqual(proxy.attempts, []);
});
