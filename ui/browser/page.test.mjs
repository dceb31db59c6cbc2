// The built page in a real browser, served with the application's own policy:
// its script, style sheet and fonts load under it, and an inline script does not.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { basePolicy, pagePolicy, pageScript } from "../scripts/page-policy.mjs";

const ui = fileURLToPath(new URL("..", import.meta.url));
const dist = join(ui, "dist");
const security = JSON.parse(readFileSync(join(ui, "context", "security.json"), "utf8"));
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".ttf": "font/ttf", ".svg": "image/svg+xml", ".png": "image/png" };

let server, browser, origin;

before(async () => {
  assert.ok(existsSync(join(dist, "index.html")), 'the page is not built: run "npm run build" first');
  const html = readFileSync(join(dist, "index.html"), "utf8");
  const policy = pagePolicy(security, readFileSync(join(dist, pageScript(html))));
  server = createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    const file = normalize(join(dist, path === "/" ? "index.html" : path));
    if (!file.startsWith(dist) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    const page = file === join(dist, "index.html");
    res.writeHead(200, {
      "Content-Type": types[extname(file)] ?? "application/octet-stream",
      "Content-Security-Policy": page ? policy : basePolicy(security),
    });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  // Each launch gets a fresh user-data folder of its own.
  browser = await chromium.launch({
    executablePath: process.env.PARVO_CHROMIUM ?? "/usr/bin/chromium",
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
});

after(async () => {
  await browser?.close();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
});

async function openPage() {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.violatedDirective));
    window.__PARVO__ = {
      invoke: (cmd) => {
        const claude = { id: "claude", name: "Claude Code", category: "CLI Code", installed: true, installedPath: "C:/c.exe", configPath: "", version: null, currentModel: "", configured: false, noModelConfig: false, hasOfficial: true, statusText: "未接入" };
        if (cmd === "get_tool_runtime_state") return Promise.resolve({ relayBaseUrl: "", relayEndpoints: [], tools: [claude] });
        if (cmd === "get_tool_versions") return Promise.resolve([{ id: "claude", version: "2.1.3", broken: false }]);
        return Promise.reject(`Command ${cmd} not found`);
      },
      listen: () => () => {},
    };
  });
  await page.goto(`${origin}/index.html`);
  return { page, context };
}

test("the page runs under its policy and shows the backend's answer", async () => {
  const { page, context } = await openPage();
  try {
    const card = page.locator('[data-tool="claude"]');
    await card.getByText("v2.1.3").waitFor();
    assert.equal(await page.title(), "Parvo");
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "light");
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
  } finally {
    await context.close();
  }
});

test("the four font families load from the page's own fonts", async () => {
  const { page, context } = await openPage();
  try {
    const loaded = await page.evaluate(async () => {
      const faces = ['400 16px "Inter"', '700 16px "Inter"', '800 16px "Hanken Grotesk"', '16px "CascadiaMono"', '700 16px "Noto Sans"'];
      return Promise.all(faces.map(async (f) => [f, (await document.fonts.load(f, "Parvo")).length]));
    });
    for (const [face, count] of loaded) assert.ok(count > 0, `${face} did not load`);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
  } finally {
    await context.close();
  }
});

test("an inline script is refused by the policy", async () => {
  const { page, context } = await openPage();
  try {
    await page.locator('[data-tool="claude"]').waitFor();
    await page.evaluate(() => {
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true";
      document.body.append(s);
    });
    await page.waitForFunction(() => window.__violations.includes("script-src-elem") || window.__violations.includes("script-src"));
    assert.equal(await page.evaluate(() => window.__inlineRan), undefined);
  } finally {
    await context.close();
  }
});
