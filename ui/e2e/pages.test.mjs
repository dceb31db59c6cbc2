// The overview, runtime and guide pages, the settings dialog and the Claude
// role editor in the built page, with the bridge stubbed; screenshots of
// both themes go to build/artifacts.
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
  row("claude", "Claude Code", "CLI Code", { configured: true, currentModel: "claude-sonnet-5", statusText: "已接入 Velmar中转", hasOfficial: true }),
  row("codex", "Codex CLI", "CLI Code", { currentModel: "gpt-5.5", hasOfficial: true }),
  row("gemini", "Gemini CLI", "CLI Code", { installed: false, statusText: "未安装" }),
  row("opencode", "OpenCode", "CLI Code"),
  row("hermes", "Hermes Agent", "Agents"),
  row("claudedesktop", "Claude 桌面端", "Desktop", { configured: true, currentModel: "claude-opus-4-8", statusText: "已接入 Velmar中转" }),
  row("cursor", "Cursor", "IDE", { noModelConfig: true, statusText: "需手动配置" }),
];

const environments = [
  { id: "node", name: "Node.js", note: "npm 安装的工具需要", installed: true, version: "20.11.0", canInstall: true, outdated: true },
  { id: "python", name: "Python", note: "Python 工具需要", installed: false, version: null, canInstall: true, outdated: false },
  { id: "rust", name: "Rust", note: "ZeroClaw 需要", installed: false, version: null, canInstall: true, outdated: false },
  { id: "go", name: "Go", note: "PicoClaw 需要", installed: true, version: "go1.23.4", canInstall: true, outdated: false },
  { id: "winget", name: "winget", note: "", installed: false, version: null, canInstall: false, outdated: false },
];

const claudeProfile = {
  roles: [
    { role: "default", displayName: "Default", model: "claude-sonnet-5", use1mContext: false },
    { role: "sonnet", displayName: "claude-sonnet-5", model: "claude-sonnet-5", use1mContext: true },
    { role: "opus", displayName: "claude-opus-4-8", model: "claude-opus-4-8", use1mContext: false },
    { role: "fable", displayName: "Fable", model: "claude-fable-5", use1mContext: false },
    { role: "haiku", displayName: "Haiku", model: "claude-haiku-4-5-20251001", use1mContext: false },
    { role: "subagent", displayName: "Subagent", model: "claude-haiku-4-5-20251001", use1mContext: false },
  ],
  fromFile: true, hideAiAttribution: true, teammates: false, toolSearch: true, alwaysThinking: false, disableAutoUpdater: false, userAgent: "",
  maskedSettings: { env: { ANTHROPIC_AUTH_TOKEN: "sk-ant…wxyz", ANTHROPIC_BASE_URL: "https://relay.example" }, model: "sonnet" },
};

const answers = {
  get_tool_runtime_state: { relayBaseUrl: "", relayEndpoints: [], tools },
  get_tool_versions: [{ id: "claude", version: "2.1.3", broken: false }, { id: "gemini", version: "0.9.0", broken: false }],
  tool_env_conflicts: [],
  get_claude_roles: claudeProfile,
  check_environments: environments,
  install_environment: true,
  check_app_update: { current: "0.1.70", latest: "0.1.71", hasUpdate: true, notes: "修复若干问题\n检测更快", url: "https://dl.example/p.exe", size: 1 },
  "plugin:window|is_maximized": false,
};

async function open(theme) {
  const opened = await openStubbedPage(chromium.browser, chromium.site, { answers, theme });
  await opened.page.locator('[data-tool="claude"]').getByText("v2.1.3").waitFor();
  return opened;
}

const nav = (page, label) => page.getByTestId("titlebar").getByRole("button", { name: label, exact: true }).click();

async function shoot(page, name) {
  await settled(page);
  await page.screenshot({ path: join(artifacts, name) });
}

for (const theme of ["light", "dark"]) {
  test(`screenshots of the overview, runtime and guide pages, ${theme}`, async () => {
    const { page, context } = await open(theme);
    try {
      await nav(page, "状态总览");
      await page.locator('.status-line[data-tool="gemini"] .status-detail').getByText("未安装").waitFor();
      assert.deepEqual(await page.$$eval(".stat-value", (v) => v.map((e) => e.textContent)), ["7", "6", "2"]);
      await shoot(page, `overview-${theme}.png`);

      await nav(page, "本机环境");
      await page.getByText("点右上角「检测」查看本机运行环境").waitFor();
      await page.getByRole("button", { name: "检测", exact: true }).click();
      await page.getByRole("button", { name: "重新检测" }).waitFor();
      assert.equal(await page.locator(".runtime-card").count(), 5);
      const columns = await page.$$eval(".runtime-card", (cs) => new Set(cs.map((c) => Math.round(c.getBoundingClientRect().left))).size);
      assert.equal(columns, 3, "three columns at 1160 px");
      await shoot(page, `runtime-${theme}.png`);

      await nav(page, "新手说明");
      await page.getByText("四步上手，几分钟用起来").waitFor();
      await shoot(page, `guide-${theme}.png`);
      await page.getByRole("button", { name: "VS Code", exact: true }).click();
      const pre = page.locator('[data-tutorial="vscode"] pre');
      await pre.scrollIntoViewIfNeeded();
      const box = await pre.evaluate((e) => ({ scroll: e.scrollWidth, client: e.clientWidth }));
      assert.ok(box.scroll <= box.client, "the snippet wraps inside its box");
      await shoot(page, `guide-tutorial-${theme}.png`);
      assert.deepEqual(await page.evaluate(() => window.__violations), []);
    } finally {
      await context.close();
    }
  });

  test(`screenshots of the settings dialog and the role editor, ${theme}`, async () => {
    const { page, context } = await open(theme);
    try {
      await page.getByTestId("titlebar").getByRole("button", { name: "设置" }).click();
      const settings = page.getByRole("dialog", { name: "设置" });
      await settings.getByRole("button", { name: "检测更新" }).click();
      await settings.getByText("发现新版本 v0.1.71（当前 v0.1.70）").waitFor();
      await shoot(page, `settings-${theme}.png`);
      await settings.getByRole("button", { name: "关闭设置" }).click();

      await page.locator('[data-tool="claude"]').click();
      const dialog = page.getByRole("dialog");
      await dialog.getByTestId("claude-roles").waitFor();
      await dialog.getByText("sk-ant…wxyz", { exact: false }).waitFor();
      await shoot(page, `role-editor-${theme}.png`);
      await dialog.locator(".dialog-body").evaluate((b) => b.scrollTo(0, 260));
      await dialog.getByRole("textbox", { name: "sonnet 实际请求模型" }).focus();
      await page.getByRole("listbox").waitFor(); // drawn over the dialog, outside its body
      await shoot(page, `role-editor-combo-${theme}.png`);
      await dialog.locator(".dialog-body").evaluate((b) => b.scrollTo(0, b.scrollHeight));
      await shoot(page, `role-editor-settings-${theme}.png`);
      assert.deepEqual(await page.evaluate(() => window.__violations), []);
    } finally {
      await context.close();
    }
  });
}

test("a tutorial opened from its configuration dialog is open and scrolled to the top of the page", async () => {
  const { page, context } = await open("light");
  try {
    await page.locator('[data-tool="cursor"]').click();
    await page.getByRole("button", { name: "查看完整配置教程（共 5 步）" }).click();
    const head = page.getByRole("button", { name: "Cursor", exact: true });
    await head.waitFor();
    assert.equal(await head.getAttribute("aria-expanded"), "true");
    await page.waitForFunction(() => {
      const scroller = document.querySelector(".page-scroll");
      const row = document.querySelector('[data-tutorial="cursor"]');
      const offset = row.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
      const atEnd = Math.ceil(scroller.scrollTop + scroller.clientHeight) >= scroller.scrollHeight;
      return Math.abs(offset - 11.25) < 1.5 || (atEnd && offset > 0 && offset < scroller.clientHeight / 2);
    });
    await shoot(page, "guide-from-dialog-light.png");
    assert.equal(await page.locator('[aria-expanded="true"]').count(), 1);
  } finally {
    await context.close();
  }
});

test("the outdated Node.js line is shown whole at 900 px and at the default width", async () => {
  for (const width of [900, 1160]) {
    const { page, context } = await openStubbedPage(chromium.browser, chromium.site, { answers, width, height: 680 });
    try {
      await nav(page, "本机环境");
      await page.getByRole("button", { name: "检测", exact: true }).click();
      const line = page.locator('[data-runtime="node"] .runtime-detail');
      await line.waitFor();
      await settled(page);
      const box = await line.evaluate((e) => {
        const r = document.createRange();
        r.selectNodeContents(e);
        return { text: e.textContent, needed: r.getBoundingClientRect().width, room: e.clientWidth };
      });
      assert.equal(box.text, "20.11.0（过旧，需升级到 22.19+）");
      // With room to spare: WebKitGTK draws the line wider than Chromium does.
      assert.ok(box.room >= 1.2 * box.needed, `at ${width} px the line needs ${box.needed} px of ${box.room}`);
    } finally {
      await context.close();
    }
  }
});
