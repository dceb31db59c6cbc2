// The relay client in a real browser, on a page of one origin talking to a
// relay stub on another, so every request crosses CORS as it does in the app.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, beforeEach, describe, test } from "node:test";
import { build } from "vite";
import { launchChromium, serveStatic, ui } from "./support.mjs";

let bundleDir, page, browser, site, relay, relayOrigin;
const seen = [];
let routes = {};
const held = [];  // replies of the routes that never answer

function startRelay() {
  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    const cors = {
      "Access-Control-Allow-Origin": "*",
      "Access-Control-Allow-Headers": "content-type, x-api-key, anthropic-version, x-app, authorization, user-agent",
      "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
    };
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      seen.push({ method: req.method, path, headers: req.headers, body });
      if (req.method === "OPTIONS") {
        res.writeHead(204, cors).end();
        return;
      }
      const route = routes[`${req.method} ${path}`];
      if (route === "hang") {
        held.push(res);  // accepted, never answered
        return;
      }
      if (!route) {
        res.writeHead(404, cors).end("no route");
        return;
      }
      const [status, text] = route;
      res.writeHead(status, { ...cors, "Content-Type": "application/json" }).end(text);
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

before(async () => {
  bundleDir = mkdtempSync(join(tmpdir(), "parvo-relay-"));
  await build({
    configFile: false,
    root: ui,
    logLevel: "silent",
    build: { outDir: bundleDir, emptyOutDir: false, lib: { entry: join(ui, "src/relay/client.ts"), formats: ["es"], fileName: () => "client.js" } },
  });
  writeFileSync(join(bundleDir, "index.html"), '<!doctype html><meta charset="utf-8"><script type="module" src="/boot.js"></script>');
  writeFileSync(join(bundleDir, "boot.js"), 'import * as c from "/client.js"; window.relay = c; document.title = "ready";');
  site = await serveStatic(bundleDir);
  relay = await startRelay();
  relayOrigin = `http://127.0.0.1:${relay.address().port}`;
  browser = await launchChromium();
  page = await (await browser.newContext()).newPage();
  await page.goto(`${site.origin}/index.html`);
  await page.waitForFunction(() => document.title === "ready");
});

after(async () => {
  for (const res of held) res.destroy();
  await browser?.close();
  await site?.close();
  await new Promise((r) => (relay ? relay.close(r) : r()));
  rmSync(bundleDir, { recursive: true, force: true });
});

beforeEach(async () => {
  seen.length = 0;
  routes = {};
  await page.evaluate(() => localStorage.clear());
});

const call = (fn, ...args) => page.evaluate(([fn, args]) => window.relay[fn](...args), [fn, args]);
const hits = (method, path) => seen.filter((s) => s.method === method && s.path === path);

describe("key test", () => {
  test("anthropic style sends its headers and body after a preflight", async () => {
    routes["POST /v1/messages"] = [200, "{}"];
    const r = await call("testRelayModel", `${relayOrigin}/v1/`, "sk-1", "claude-sonnet-5", "anthropic");
    assert.deepEqual(r, { ok: true, workingUrl: `${relayOrigin}/v1/` });
    assert.equal(hits("OPTIONS", "/v1/messages").length, 1);
    const [post] = hits("POST", "/v1/messages");
    assert.equal(post.headers["x-api-key"], "sk-1");
    assert.equal(post.headers["anthropic-version"], "2023-06-01");
    assert.equal(post.headers["x-app"], "cli");
    assert.equal(post.body, '{"model":"claude-sonnet-5","max_tokens":16,"messages":[{"role":"user","content":"ping"}]}');
  });

  test("openai style, falling through a 401 to a reachable endpoint", async () => {
    routes["POST /a/v1/chat/completions"] = [401, '{"error":{"message":"bad key"}}'];
    routes["POST /b/v1/chat/completions"] = [200, "{}"];
    const r = await call("testRelayModel", `${relayOrigin}/a/v1`, "sk-2", "gpt-5.5", "openai", [`${relayOrigin}/a/v1`, `${relayOrigin}/b/v1`]);
    assert.deepEqual(r, { ok: true, workingUrl: `${relayOrigin}/b/v1` });
    const [post] = hits("POST", "/b/v1/chat/completions");
    assert.equal(post.headers.authorization, "Bearer sk-2");
    assert.equal(post.body, '{"model":"gpt-5.5","messages":[{"role":"user","content":"ping"}],"max_tokens":1}');
    assert.equal(hits("POST", "/a/v1/chat/completions").length, 1, "a repeated endpoint is tried once");
  });

  test("failure texts describe the last endpoint", async () => {
    routes["POST /a/v1/chat/completions"] = [401, '{"error":{"message":"bad key"}}'];
    routes["POST /b/v1/chat/completions"] = [500, "not json"];
    routes["POST /c/v1/chat/completions"] = [400, '{"message":"top level"}'];
    const one = (p) => call("testRelayModel", `${relayOrigin}${p}`, "k", "m");
    assert.equal((await one("/a/v1")).message, "中转拒绝了这个密钥，请检查密钥是否填对、是否属于这条线路（HTTP 401）：bad key");
    assert.equal((await one("/b/v1")).message, "中转服务出错，请稍后再试或换一条线路（HTTP 500）");
    assert.equal((await one("/c/v1")).message, "top level");
    const unreachable = await call("testRelayModel", `${relayOrigin}/a/v1`, "k", "m", "openai", ["http://127.0.0.1:1/v1"]);
    assert.equal(unreachable.ok, false);
    assert.ok(!unreachable.message.includes("bad key"), "the last endpoint's failure is reported");
    assert.ok(unreachable.message.length > 0);
  });
});

describe("model list", () => {
  test("takes the ids of the first endpoint that lists any", async () => {
    routes["GET /a/v1/models"] = [200, '{"data":[]}'];
    routes["GET /b/v1/models"] = [200, '{"data":[{"id":"gpt-5.5"},{"id":7},{"id":"sora-2-video"}]}'];
    const r = await call("fetchRelayModels", `${relayOrigin}/a/v1`, "sk-3", [`${relayOrigin}/b/v1`]);
    assert.deepEqual(r, { models: ["gpt-5.5", "sora-2-video"], workingUrl: `${relayOrigin}/b/v1` });
    assert.equal(hits("GET", "/b/v1/models")[0].headers.authorization, "Bearer sk-3");
    assert.deepEqual(await call("fetchRelayModels", `${relayOrigin}/none/v1`, "k"), {
      message: `线路 127.0.0.1:${relay.address().port}/none：线路上没有这个接口，请检查线路地址（需带 /v1）（HTTP 404）`,
      reason: "none",
    });
  });
});

// A captive portal or a relay's login page answers 200 with HTML: no success.
describe("a 200 that is not the service's answer", () => {
  for (const [what, body] of [["an HTML page", "<!doctype html><title>登录</title>"], ["broken JSON", '{"data":[{"id":']]) {
    test(`${what} fails the key test and the model list, naming the line`, async () => {
      routes["POST /p/v1/messages"] = [200, body];
      routes["GET /p/v1/models"] = [200, body];
      const line = `线路 127.0.0.1:${relay.address().port}/p 返回的不是接口数据`;
      assert.deepEqual(await call("testRelayModel", `${relayOrigin}/p/v1`, "k", "claude-sonnet-5", "anthropic"), { ok: false, message: line });
      assert.deepEqual(await call("fetchRelayModels", `${relayOrigin}/p/v1`, "k"), { message: line, reason: "failed" });
    });
  }
});

describe("pricing list", () => {
  const pricing = JSON.stringify({
    data: [
      { model_name: "gpt-5.5", enable_groups: ["default"] },
      { model_name: "claude-sonnet-5", enable_groups: ["vip", "default"] },
      { model_name: "veo_3", enable_groups: ["default"] },
      { model_name: "glm-5", enable_groups: ["vip"] },
    ],
  });

  test("builds and caches the catalogue for 15 minutes per pricing URL", async () => {
    routes["GET /api/pricing"] = [200, pricing];
    const base = `${relayOrigin}/v1/`;
    const first = await call("loadPricingModels", base);
    assert.deepEqual(first.all, ["gpt-5.5", "claude-sonnet-5"]);
    assert.deepEqual(first.mix, ["claude-sonnet-5", "gpt-5.5"]);
    assert.equal(hits("GET", "/api/pricing").length, 1);
    await call("loadPricingModels", base);
    assert.equal(hits("GET", "/api/pricing").length, 1, "the cache answers");

    const key = `parvo.modelCache:${relayOrigin}/api/pricing`;
    const age = (ms) => page.evaluate(([key, ms]) => {
      const e = JSON.parse(localStorage.getItem(key));
      localStorage.setItem(key, JSON.stringify({ ...e, timestamp: Date.now() - ms }));
    }, [key, ms]);
    await age(899_000);
    await call("loadPricingModels", base);
    assert.equal(hits("GET", "/api/pricing").length, 1);
    await age(901_000);
    await call("loadPricingModels", base);
    assert.equal(hits("GET", "/api/pricing").length, 2);
    assert.equal(hits("GET", "/api/pricing")[1].headers.authorization, undefined, "no key goes to the public list");
  });

  test("caches nothing for a reply of neither shape", async () => {
    routes["GET /api/pricing"] = [200, '{"data":{"other":{}}}'];
    assert.equal(await call("loadPricingModels", `${relayOrigin}/v1`), undefined);
    assert.equal(await page.evaluate(() => localStorage.length), 0);
    routes["GET /api/pricing"] = [503, "{}"];
    assert.equal(await call("loadPricingModels", `${relayOrigin}/v1`), undefined);
  });
});

// A line that accepts the connection and never answers is given up after the
// line limit (short here, 10 s in the app) and the next line is tried.
describe("lines that never answer", () => {
  // Long enough for a line that answers on a loaded machine to be heard.
  const limitMs = 2000;
  const limit = { limitMs };
  // Generous for a loaded machine, and still below the app's own 10 s limit,
  // which a call that ignored the short one would wait out on every line.
  const boundMs = 9000;
  const timed = async (fn, ...args) => {
    const start = Date.now();
    const result = await call(fn, ...args);
    return { result, ms: Date.now() - start };
  };

  test("the model list comes from the second line after about one limit", async () => {
    routes["GET /a/v1/models"] = "hang";
    routes["GET /b/v1/models"] = [200, '{"data":[{"id":"gpt-5.5"}]}'];
    const { result, ms } = await timed("fetchRelayModels", `${relayOrigin}/a/v1`, "k", [`${relayOrigin}/b/v1`], limit);
    assert.deepEqual(result, { models: ["gpt-5.5"], workingUrl: `${relayOrigin}/b/v1` });
    assert.ok(ms >= limitMs && ms < boundMs, `${ms} ms`);
  });

  test("a reply whose body never comes counts as no answer", async () => {
    routes["GET /b/v1/models"] = [200, '{"data":[{"id":"glm-5"}]}'];
    // Headers sent, then silence: the stub writes the head only.
    const server = createServer((req, res) => {
      res.writeHead(200, { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "authorization", "Content-Type": "application/json" });
      if (req.method === "OPTIONS") res.end();
      else {
        res.write('{"data":');
        held.push(res);
      }
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    try {
      const half = `http://127.0.0.1:${server.address().port}/v1`;
      const { result } = await timed("fetchRelayModels", half, "k", [`${relayOrigin}/b/v1`], limit);
      assert.deepEqual(result, { models: ["glm-5"], workingUrl: `${relayOrigin}/b/v1` });
    } finally {
      server.closeAllConnections();
      await new Promise((r) => server.close(r));
    }
  });

  test("no line answers: the key test ends in Chinese well within the app's limit, the model list with nothing", async () => {
    routes["POST /a/v1/chat/completions"] = "hang";
    routes["POST /b/v1/chat/completions"] = "hang";
    routes["GET /a/v1/models"] = "hang";
    routes["GET /b/v1/models"] = "hang";
    routes["GET /api/pricing"] = "hang";
    const further = [`${relayOrigin}/b/v1`];
    const test = await timed("testRelayModel", `${relayOrigin}/a/v1`, "k", "m", "openai", further, limit);
    assert.equal(test.result.ok, false);
    assert.equal(test.result.message, `所有域名线路均连接失败（线路 127.0.0.1:${relay.address().port}/b 超过 2 秒未响应）`);
    assert.ok(test.ms < boundMs, `${test.ms} ms`);
    const list = await timed("fetchRelayModels", `${relayOrigin}/a/v1`, "k", further, limit);
    assert.deepEqual(list.result, { message: `线路 127.0.0.1:${relay.address().port}/b 超过 2 秒未响应`, reason: "failed" });
    assert.ok(list.ms < boundMs, `${list.ms} ms`);
    const priced = await timed("loadPricingModels", `${relayOrigin}/v1`, limit);
    assert.equal(priced.result, undefined);
    assert.ok(priced.ms < boundMs, `${priced.ms} ms`);
  });

  test("a refused line is worded by the page, not the engine", async () => {
    const closed = createServer();
    await new Promise((r) => closed.listen(0, "127.0.0.1", r));
    const port = closed.address().port;
    await new Promise((r) => closed.close(r));
    const refused = await call("testRelayModel", "http://127.0.0.1:1/v1", "k", "m", "openai", [`http://127.0.0.1:${port}/v1`], limit);
    assert.deepEqual(refused, { ok: false, message: `所有域名线路均连接失败（线路 127.0.0.1:${port} 无法连接）` });
  });
});
