// Shared pieces of the browser tests: Debian's chromium, and a static server
// that sends the application's own content security policy.
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";
import { chromium } from "playwright-core";
import { basePolicy, pagePolicy, pageScript } from "../scripts/page-policy.mjs";

export const ui = fileURLToPath(new URL("..", import.meta.url));
export const security = JSON.parse(readFileSync(join(ui, "context", "security.json"), "utf8"));
export const artifacts = join(ui, "..", "build", "artifacts");

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".ttf": "font/ttf",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

/** Serves `root`; `policyFor(path)` gives the policy header of each file. */
export async function serveStatic(root, policyFor = () => basePolicy(security)) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    if (!file.startsWith(root) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream", "Content-Security-Policy": policyFor(file) });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

export function launchChromium() {
  // playwright gives every launch a fresh user-data folder of its own.
  return chromium.launch({
    executablePath: process.env.PARVO_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
}

/** Serves the built page with its own policy on the page and the base policy elsewhere. */
export async function serveBuiltPage() {
  const dist = join(ui, "dist");
  if (!existsSync(join(dist, "index.html"))) throw new Error('the page is not built: run "npm run build" first');
  const html = readFileSync(join(dist, "index.html"), "utf8");
  const policy = pagePolicy(security, readFileSync(join(dist, pageScript(html))));
  return serveStatic(dist, (file) => (file === join(dist, "index.html") ? policy : basePolicy(security)));
}

/** The built page served and Chromium started for a file's tests, both closed after them. */
export function builtPageInChromium() {
  const held = { browser: undefined, site: undefined };
  before(async () => {
    held.site = await serveBuiltPage();
    held.browser = await launchChromium();
  });
  after(async () => {
    await held.browser?.close();
    await held.site?.close();
  });
  return held;
}

/**
 * Opens the served page with the bridge stubbed: each command answers its
 * entry of `answers` (JSON values; `{ fails: text }` fails with the text),
 * anything else fails as unknown. An entry `{ args, answer }` answers only a
 * call with exactly those arguments and fails any other, as the backend
 * refuses arguments it does not take; such a call is also listed in
 * `window.__violations`, beside the policy violations, which the tests expect
 * empty. Every call is kept in `window.__calls`.
 */
export async function openStubbedPage(browser, site, { answers, theme, width = 1160, height = 680 }) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  await page.addInitScript(
    ([answers, theme]) => {
      if (theme) localStorage.setItem("parvo.theme", theme);
      window.__violations = [];
      window.__calls = [];
      document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
      const same = (a, b) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);
      const answer = (a) => (a && typeof a === "object" && "fails" in a ? Promise.reject(a.fails) : Promise.resolve(a));
      window.__PARVO__ = {
        invoke: (cmd, args) => {
          window.__calls.push({ cmd, args: args ?? null });
          if (!(cmd in answers)) return Promise.reject(`Command ${cmd} not found`);
          const entry = answers[cmd];
          const checked = entry !== null && typeof entry === "object" && !Array.isArray(entry) && "answer" in entry && "args" in entry;
          if (!checked) return answer(entry);
          if (!same(args, entry.args)) {
            const wrong = `${cmd}: unexpected arguments ${JSON.stringify(args ?? null)}`;
            window.__violations.push(wrong);
            return Promise.reject(wrong);
          }
          return answer(entry.answer);
        },
        listen: () => () => {},
      };
    },
    [answers, theme],
  );
  await page.goto(`${site.origin}/index.html`);
  return { page, context };
}

/** Waits until every animation of the page has finished. */
export function settled(page) {
  return page.waitForFunction(() => document.getAnimations().every((a) => a.playState === "finished"));
}

// One installed tool as get_tool_runtime_state answers it; `over` changes fields.
export const toolRow = (id, name, category, over = {}) => ({
  id, name, category, installed: true, installedPath: `C:\\tools\\${id}.exe`, configPath: `C:\\Users\\me\\.${id}\\config.json`,
  version: null, currentModel: "", configured: false, noModelConfig: false, hasOfficial: false, statusText: "未接入中转", ...over,
});

/** The colour of each [x, y] of a PNG screenshot, as [r, g, b], read in a blank page of `browser`. */
export async function pixels(browser, png, points) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(
      async ([b64, points]) => {
        const img = new Image();
        img.src = `data:image/png;base64,${b64}`;
        await img.decode();
        const canvas = new OffscreenCanvas(img.width, img.height);
        const g = canvas.getContext("2d");
        g.drawImage(img, 0, 0);
        return points.map(([x, y]) => [...g.getImageData(x, y, 1, 1).data.slice(0, 3)]);
      },
      [png.toString("base64"), points],
    );
  } finally {
    await page.close();
  }
}

/** The value of a colour token of the page as a computed colour, "rgb(r, g, b)". */
export function tokenColor(page, name) {
  return page.evaluate((n) => `rgb(${getComputedStyle(document.documentElement).getPropertyValue(n).trim().split(/\s+/).join(", ")})`, name);
}
