// The built page under its own policy, with the bridge stubbed: the tools
// grid at the window's widths, search and tabs, icon fallback, and the
// configuration dialog; screenshots of both themes go to build/artifacts.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { before, test } from "node:test";
import { artifacts, builtPageInChromium, openStubbedPage, settled, toolRow as row } from "./support.mjs";

const chromium = builtPageInChromium();

before(() => {
  mkdirSync(artifacts, { recursive: true });
});

const tools = [
  row("claude", "Claude Code", "CLI Code", { configured: true, statusText: "已接入 Velmar中转", hasOfficial: true }),
  row("codex", "Codex CLI", "CLI Code", { hasOfficial: true }),
  row("gemini", "Gemini CLI", "CLI Code", { installed: false }),
  row("opencode", "OpenCode", "CLI Code"),
  row("deepseekharness", "DeepSeek Harness", "CLI Code", { installed: false }),
  row("nanobot", "Nanobot", "Agents"),
  row("zeroclaw", "ZeroClaw", "Agents", { installed: false }),
  row("hermes", "Hermes Agent", "Agents"),
  row("claudedesktop", "Claude 桌面端", "Desktop", { configured: true, statusText: "已接入 Velmar中转" }),
  row("cursor", "Cursor", "IDE", { noModelConfig: true }),
  row("mystery", "Mystery", "IDE", { installed: false }),
];
const versions = [
  { id: "claude", version: "2.1.3", broken: false },
  { id: "codex", version: "0.50.0", broken: true },
  { id: "hermes", version: null, broken: true },
];

async function openPage({ width = 1160, height = 680, theme } = {}) {
  const answers = {
    get_tool_runtime_state: { relayBaseUrl: "", relayEndpoints: [], tools },
    get_tool_versions: { args: {}, answer: versions },
    tool_env_conflicts: { args: { toolId: "codex" }, answer: [] },
    get_claude_roles: { roles: [], fromFile: false },
    "plugin:window|is_maximized": false,
  };
  const { page, context } = await openStubbedPage(chromium.browser, chromium.site, { answers, theme, width, height });
  await page.locator('[data-tool="claude"]').getByText("v2.1.3").waitFor();
  // Let the cards finish their entrance animation before measuring or shooting.
  await settled(page);
  return { page, context };
}

async function columns(page) {
  return page.evaluate(() => new Set([...document.querySelectorAll(".tool-card")].map((c) => Math.round(c.getBoundingClientRect().left))).size);
}

test("the grid has 1, 2 and 3 columns at its widths", async () => {
  for (const [width, expected] of [[740, 1], [1160, 2], [1280, 3]]) {
    const { page, context } = await openPage({ width });
    try {
      assert.equal(await columns(page), expected, `width ${width}`);
      assert.deepEqual(await page.evaluate(() => window.__violations), []);
    } finally {
      await context.close();
    }
  }
});

test("tabs and search filter the cards; the counter stays", async () => {
  const { page, context } = await openPage();
  try {
    const ids = () => page.$$eval(".tool-card", (cs) => cs.map((c) => c.dataset.tool));
    assert.deepEqual((await ids()).slice(0, 2), ["claude", "claudedesktop"], "configured tools first");
    await page.getByRole("button", { name: "智能体", exact: true }).click();
    assert.deepEqual(await ids(), ["nanobot", "hermes", "zeroclaw"]);
    await page.getByRole("button", { name: "全部", exact: true }).click();
    await page.getByPlaceholder("搜索工具…").fill("  CLAUDE ");
    assert.deepEqual(await ids(), ["claude", "claudedesktop"]);
    await page.getByPlaceholder("搜索工具…").fill("zzz");
    await page.getByText("没有匹配的工具").waitFor();
    assert.equal(await page.getByText("已接入 2 · 共 11").count(), 1);
  } finally {
    await context.close();
  }
});

test("a tool without an SVG icon shows its PNG; one with neither shows an empty tile", async () => {
  const { page, context } = await openPage();
  try {
    await page.waitForFunction(() => document.querySelector('[data-tool="nanobot"] img')?.src.endsWith(".png"));
    const nano = await page.$eval('[data-tool="nanobot"] img', (i) => i.complete && i.naturalWidth > 0);
    assert.ok(nano, "the PNG icon is drawn");
    await page.waitForFunction(() => document.querySelector('[data-tool="mystery"] img') === null);
    assert.equal(await page.locator('[data-tool="mystery"] .icon-tile').count(), 1);
    assert.ok(await page.$eval('[data-tool="claude"] img', (i) => i.src.endsWith(".svg") && i.naturalWidth > 0));
  } finally {
    await context.close();
  }
});

test("tools the version check marks broken say so, with a repair button where there is one", async () => {
  const { page, context } = await openPage();
  try {
    const codex = page.locator('[data-tool="codex"]');
    await codex.getByText("已安装但异常").waitFor();
    assert.equal(await codex.getByRole("button", { name: "修复" }).count(), 1);
    const hermes = page.locator('[data-tool="hermes"]');
    await hermes.getByText("已安装但异常").waitFor();
    assert.equal(await hermes.getByRole("button", { name: "修复" }).count(), 0, "no repair for hermes");
    assert.equal(await page.locator('[data-tool="claude"]').getByText("已安装但异常").count(), 0);
    // Every call was one the stub plans, with the arguments it expects.
    const calls = await page.evaluate(() => window.__calls);
    assert.ok(calls.some((c) => c.cmd === "get_tool_versions" && JSON.stringify(c.args) === "{}"), JSON.stringify(calls));
  } finally {
    await context.close();
  }
});

for (const theme of ["light", "dark"]) {
  test(`screenshots of the tools page and the dialog, ${theme}`, async () => {
    const { page, context } = await openPage({ theme });
    try {
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme);
      await page.screenshot({ path: join(artifacts, `tools-page-${theme}.png`) });
      await page.locator('[data-tool="codex"]').click();
      const dialog = page.getByRole("dialog");
      await dialog.getByText("版本 0.50.0 · C:\\Users\\me\\.codex\\config.json").waitFor();
      await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "tool_env_conflicts"));
      assert.deepEqual(
        (await page.evaluate(() => window.__calls)).filter((c) => c.cmd === "tool_env_conflicts").map((c) => c.args),
        [{ toolId: "codex" }],
      );
      await dialog.getByLabel("密钥").fill("sk-test");
      await settled(page);
      await page.screenshot({ path: join(artifacts, `config-dialog-${theme}.png`) });
      assert.equal(await dialog.getByRole("tab").count(), 3);
      await dialog.getByRole("tab", { name: "官方接口" }).click();
      assert.equal(await dialog.getByRole("radio").count(), 4);
      assert.equal(await dialog.getByLabel("密钥").inputValue(), "");
      const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }));
      assert.ok(!stored.includes("sk-test"), "no key in clear in local storage");
      await page.mouse.click(5, 600); // the backdrop closes the dialog
      await dialog.waitFor({ state: "detached" });
      assert.deepEqual(await page.evaluate(() => window.__violations), []);
    } finally {
      await context.close();
    }
  });
}
