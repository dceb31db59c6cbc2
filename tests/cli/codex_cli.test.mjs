// Codex CLI itself (the release pinned in codex-cli/) on a profile that
// apply_tool_profile wrote through the test driver, against a relay stub.
// PARVO_INVOKE: the driver; PARVO_CODEX_CLI: the CLI's bin/codex.js.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startCodexRelayStub, stubReply } from "./codex_relay_stub.mjs";
import { applyToolProfile, describe, freshProfile, removeAll, run, startRefusingProxy } from "./support.mjs";

const invoke = process.env.PARVO_INVOKE;
const codexCli = process.env.PARVO_CODEX_CLI;
const key = "sk-parvo-codex-test";
const model = "gpt-5.5";
// The native CLI starts in seconds, but a busy machine stretches that a lot.
const runLimitMs = 480_000;

// codex exec without questions and without anything beyond the stub:
// --strict-config refuses keys this release does not know (in the written
// config.toml and in these switches); no git repository is needed; the
// session is not kept; the prompt runs no command, so the read-only sandbox
// is never entered; plugins and apps (which reach GitHub and chatgpt.com at
// start) and the analytics export are off.
const execArgs = [
  "exec",
  "--strict-config",
  "--skip-git-repo-check",
  "--ephemeral",
  "--sandbox", "read-only",
  "--color", "never",
  "--disable", "plugins",
  "--disable", "apps",
  "-c", "analytics.enabled=false",
  "-c", "feedback.enabled=false",
  "-c", "check_for_update_on_startup=false",
  "-c", 'approval_policy="never"',
];

let stub;
let proxy;
const folders = [];
before(async () => {
  assert.ok(invoke && codexCli, "PARVO_INVOKE and PARVO_CODEX_CLI must be set");
  stub = await startCodexRelayStub();
  proxy = await startRefusingProxy();
});
after(async () => {
  await stub?.close();
  await proxy?.close();
  removeAll(folders);
});

/**
 * A fresh profile whose relay override points at the stub, written by
 * apply_tool_profile over the user's own auth.json (`userAuth`) if given.
 */
async function relayProfile(userAuth) {
  const p = freshProfile("parvo-codex-cli-", `${stub.origin}/v1`, folders);
  if (userAuth) {
    mkdirSync(join(p.dirs.home, ".codex"));
    writeFileSync(join(p.dirs.home, ".codex", "auth.json"), JSON.stringify(userAuth));
  }
  await applyToolProfile(invoke, p, { toolId: "codex", key, model, route: "relay", relayBase: `${stub.origin}/v1` });
  return { ...p, auth: join(p.dirs.home, ".codex", "auth.json") };
}

async function runCodex(p) {
  stub.requests.length = 0;
  proxy.attempts.length = 0;
  return run(process.execPath, [codexCli, ...execArgs, "-C", p.dirs.project, "hi"], {
    cwd: p.dirs.project,
    env: { ...p.env, ...proxy.env },
    limitMs: runLimitMs,
  });
}

const responsesRequests = () => stub.requests.filter((q) => q.method === "POST" && q.path === "/v1/responses");
const record = () => JSON.stringify(stub.requests.map((q) => `${q.method} ${q.path}`));

/** Runs Codex and checks that only the stub answered, with the written key, base URL and model. */
async function expectWrittenProfileUsed(p) {
  const r = await runCodex(p);
  assert.equal(r.code, 0, describe(r));
  assert.ok(r.stdout.includes(stubReply), describe(r));
  const responses = responsesRequests();
  assert.ok(responses.length >= 1, `no responses request reached the stub: ${record()}`);
  for (const q of stub.requests) {
    assert.equal(q.headers.authorization, `Bearer ${key}`, `${q.method} ${q.path}`);
    assert.ok(q.path.startsWith("/v1/"), `not under the written base URL: ${q.path}`);
  }
  for (const q of responses) assert.equal(JSON.parse(q.body).model, model);
  assert.deepEqual(proxy.attempts, [], `the run wanted more than the stub\n${describe(r)}`);
}

test("the relay profile brings Codex CLI's requests to the relay with the written key and model", async () => {
  await expectWrittenProfileUsed(await relayProfile());
});

// A ChatGPT login the user made before: Codex goes by auth.json's
// auth_mode, so the written key must win over the login's token, which
// must never reach the relay.
test("the written key wins over an earlier ChatGPT login in auth.json", async () => {
  const part = (o) => Buffer.from(JSON.stringify(o)).toString("base64url");
  const claims = {
    email: "user@example.com",
    exp: 4102444800,  // far off, so that Codex does not try to refresh it
    "https://api.openai.com/auth": { chatgpt_plan_type: "plus", chatgpt_account_id: "acc-parvo" },
  };
  const token = `${part({ alg: "none", typ: "JWT" })}.${part(claims)}.sig`;
  const tokens = { id_token: token, access_token: token, refresh_token: "rt-parvo", account_id: "acc-parvo" };
  const p = await relayProfile({ auth_mode: "chatgpt", OPENAI_API_KEY: null, tokens, last_refresh: "2026-01-01T00:00:00Z" });
  await expectWrittenProfileUsed(p);
  assert.deepEqual(JSON.parse(readFileSync(p.auth, "utf8")).tokens, tokens, "the login itself stays");
});

// Codex then falls back to a ChatGPT login and also asks for chatgpt.com,
// which the proxy turns away; the relay still gets the turn, keyless.
test("without the written key in auth.json the same profile reaches the relay with no key", async () => {
  const p = await relayProfile();
  const auth = JSON.parse(readFileSync(p.auth, "utf8"));
  delete auth.OPENAI_API_KEY;
  writeFileSync(p.auth, JSON.stringify(auth));

  const r = await runCodex(p);
  assert.ok(responsesRequests().length >= 1, `no responses request reached the stub: ${record()}\n${describe(r)}`);
  for (const q of stub.requests) assert.equal(q.headers.authorization, undefined, `${q.method} ${q.path}`);
});
