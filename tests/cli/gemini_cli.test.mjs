// Gemini CLI itself (the release pinned in gemini-cli/) on a profile that
// apply_tool_profile wrote through the test driver, against a relay stub.
// PARVO_INVOKE: the driver; PARVO_GEMINI_CLI: the CLI's gemini.js.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startGeminiRelayStub, stubReply } from "./gemini_relay_stub.mjs";
import { applyToolProfile, describe, freshProfile, removeAll, run } from "./support.mjs";

const invoke = process.env.PARVO_INVOKE;
const geminiCli = process.env.PARVO_GEMINI_CLI;
const key = "sk-parvo-gemini-test";
const model = "gemini-2.5-pro";  // one the CLI sends as it is (it renames some flash models)
// Loading the CLI's bundle takes seconds of CPU; a busy machine stretches that a lot.
const runLimitMs = 480_000;

let stub;
const folders = [];
before(async () => {
  assert.ok(invoke && geminiCli, "PARVO_INVOKE and PARVO_GEMINI_CLI must be set");
  stub = await startGeminiRelayStub();
});
after(async () => {
  await stub?.close();
  removeAll(folders);
});

/** A fresh profile whose relay override points at the stub, with the user's own Gemini settings. */
function profile() {
  const p = freshProfile("parvo-gemini-cli-", `${stub.origin}/v1`, folders);
  mkdirSync(join(p.dirs.home, ".gemini"));
  // No usage statistics, so that the CLI sends nothing beyond the stub.
  writeFileSync(
    join(p.dirs.home, ".gemini", "settings.json"),
    JSON.stringify({ privacy: { usageStatisticsEnabled: false }, security: { folderTrust: { enabled: true } } }),
  );
  return { ...p, settings: join(p.dirs.home, ".gemini", "settings.json") };
}

function applyRelayProfile(p) {
  return applyToolProfile(invoke, p, { toolId: "gemini", key, model, route: "relay", relayBase: `${stub.origin}/v1` });
}

function runGemini(p) {
  const env = { ...p.env, GEMINI_CLI_TRUST_WORKSPACE: "true" };
  return run(process.execPath, [geminiCli, "-p", "hi"], { cwd: p.dirs.project, env, limitMs: runLimitMs });
}

test("the relay profile brings Gemini CLI's request to the relay with the written key and model", async () => {
  const p = profile();
  await applyRelayProfile(p);
  const settings = JSON.parse(readFileSync(p.settings, "utf8"));
  assert.deepEqual(settings.security, { auth: { selectedType: "gemini-api-key" }, folderTrust: { enabled: true } });

  stub.requests.length = 0;
  const r = await runGemini(p);
  assert.equal(r.code, 0, describe(r));
  assert.ok(r.stdout.includes(stubReply), describe(r));
  const generate = stub.requests.filter((q) => /:(stream)?[gG]enerateContent$/.test(q.path));
  assert.ok(generate.length >= 1, `no generate request reached the stub: ${JSON.stringify(stub.requests.map((q) => q.path))}`);
  for (const q of stub.requests) {
    assert.equal(q.headers["x-goog-api-key"], key, `${q.method} ${q.path}`);
    assert.ok(q.path.startsWith("/v1/"), `not under the written base URL: ${q.path}`);
  }
  for (const q of generate) assert.ok(q.path.includes(`/models/${model}:`), `another model: ${q.path}`);
});

test("without the chosen login the same profile sends nothing", async () => {
  const p = profile();
  await applyRelayProfile(p);
  const settings = JSON.parse(readFileSync(p.settings, "utf8"));
  delete settings.security.auth;
  writeFileSync(p.settings, JSON.stringify(settings));

  stub.requests.length = 0;
  const r = await runGemini(p);
  assert.equal(r.code, 41, describe(r));
  assert.deepEqual(stub.requests, []);
});

// Parvo's reading of the file must be the CLI's own: what the CLI reads is
// applied to, and what the CLI refuses Parvo refuses too, leaving it as it was.
test("a comment the CLI reads is kept; a trailing comma, a BOM or an odd blank in a comment it refuses is refused unchanged", async () => {
  const user = { privacy: { usageStatisticsEnabled: false }, security: { folderTrust: { enabled: true } } };
  const body = JSON.stringify(user, null, 2);
  const cases = [
    { name: "comment", text: `// mine\n${body}\n`, reads: true },
    { name: "trailing comma", text: `${body.slice(0, -2)},\n}\n`, reads: false },
    { name: "BOM", text: `\uFEFF${body}\n`, reads: false },
    { name: "full-width space in a comment", text: `// 我的\u3000设置\n${body}\n`, reads: false },
  ];
  for (const c of cases) {
    const p = profile();
    writeFileSync(p.settings, c.text);
    const applied = await run(
      invoke,
      ["apply_tool_profile", JSON.stringify({ toolId: "gemini", key, model, route: "relay", relayBase: `${stub.origin}/v1` })],
      { cwd: p.dirs.home, env: p.env, limitMs: 60_000 },
    );
    const r = await runGemini(p);
    if (c.reads) {
      assert.equal(applied.stdout.trim(), "true", `${c.name}: ${applied.stdout}${applied.stderr}`);
      assert.ok(readFileSync(p.settings, "utf8").startsWith("// mine\n"), c.name);
      assert.equal(r.code, 0, `${c.name}: ${describe(r)}`);
    } else {
      assert.notEqual(applied.code, 0, c.name);
      assert.match(applied.stdout + applied.stderr, /^解析 JSON 失败 \(.*\): 第 \d+ 行第 \d+ 列: /, c.name);
      assert.equal(readFileSync(p.settings, "utf8"), c.text, c.name);
      assert.match(r.stdout + r.stderr, /Error in .*settings\.json/, `${c.name}: ${describe(r)}`);
    }
  }
});
