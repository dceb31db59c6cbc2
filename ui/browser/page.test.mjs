// The built page in a real browser, served with the application's own policy:
// its script, style sheet and fonts load under it, and an inline script does not.
import assert from "node:assert/strict";
import { statSync } from "node:fs";
import { test } from "node:test";
import { builtPageInChromium, openStubbedPage, toolRow } from "../e2e/support.mjs";

const chromium = builtPageInChromium();

const answers = {
  get_tool_runtime_state: {
    relayBaseUrl: "",
    relayEndpoints: [],
    tools: [toolRow("claude", "Claude Code", "CLI Code", { hasOfficial: true })],
  },
  get_tool_versions: [{ id: "claude", version: "2.1.3", broken: false }],
};

const openPage = () => openStubbedPage(chromium.browser, chromium.site, { answers });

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
    // Each violation is recorded as "<directive> <blocked URI>".
    await page.waitForFunction(() => window.__violations.some((v) => /^script-src(-elem)? /.test(v)));
    assert.equal(await page.evaluate(() => window.__inlineRan), undefined);
  } finally {
    await context.close();
  }
});

test("Noto Sans Bold is served as TrueType, cut to the page's characters", async () => {
  const { page, context } = await openPage();
  try {
    const font = await page.evaluate(async () => {
      const bytes = new Uint8Array(await (await fetch("/fonts/NotoSans-Bold.ttf")).arrayBuffer());
      return { magic: [...bytes.slice(0, 4)], size: bytes.length };
    });
    assert.deepEqual(font.magic, [0, 1, 0, 0], "a TrueType outline font");
    assert.ok(font.size < statSync("/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf").size / 4, `${font.size} bytes`);
  } finally {
    await context.close();
  }
});
