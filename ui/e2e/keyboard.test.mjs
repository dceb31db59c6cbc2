// The page driven by the keyboard alone: a tool configured and saved with Tab
// and Enter, focus held inside an open dialog, Escape taking down the topmost
// layer, and model lists that go when their field loses the focus.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { builtPageInChromium, openStubbedPage, settled, toolRow as row } from "./support.mjs";

const chromium = builtPageInChromium();

const running = { state: "running", url: "http://127.0.0.1:3080", pid: 9, managedByParvo: true, error: null };
const answers = {
  get_tool_runtime_state: {
    relayBaseUrl: "",
    relayEndpoints: [],
    tools: [
      row("claude", "Claude Code", "CLI Code"),
      row("codex", "Codex CLI", "CLI Code"),
      row("deepseekharness", "DeepSeek Harness", "CLI Code"),
    ],
  },
  get_tool_versions: [],
  tool_env_conflicts: [],
  get_claude_roles: { roles: [], fromFile: false },
  get_harness_web_status: running,
  apply_tool_profile: true,
  "plugin:window|is_maximized": false,
};

/** What has the focus: its accessible label or its text, and whether it is in the open dialog. */
const focused = (page) =>
  page.evaluate(() => {
    const e = document.activeElement;
    return {
      name: e?.getAttribute("aria-label") || e?.textContent?.trim() || e?.tagName,
      inDialog: Boolean(e?.closest("[role=dialog]")),
    };
  });

/** Presses Tab until the focused element is called `name`; fails after `max` presses. */
async function tabTo(page, name, max = 80) {
  for (let i = 0; i < max; i++) {
    await page.keyboard.press("Tab");
    if ((await focused(page)).name === name) return;
  }
  assert.fail(`Tab never reached ${name}; last focus: ${JSON.stringify(await focused(page))}`);
}

async function openPage(extra = {}) {
  const opened = await openStubbedPage(chromium.browser, chromium.site, { answers: { ...answers, ...extra } });
  await opened.page.locator('[data-tool="codex"]').waitFor();
  await settled(opened.page);
  return opened;
}

const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const dialogs = (page) => page.getByRole("dialog").count();

test("Tab and Enter alone open Codex's dialog, save its configuration and close it", async () => {
  const { page, context } = await openPage();
  try {
    await tabTo(page, "配置 Codex CLI");
    await page.keyboard.press("Enter");
    await page.getByRole("dialog").waitFor();
    assert.ok((await focused(page)).inDialog, "the open dialog has the focus");
    await tabTo(page, "密钥");
    await page.keyboard.type("sk-typed");
    await tabTo(page, "仅修改配置");
    await page.keyboard.press("Enter");
    await page.getByRole("status").getByText("已写入Velmar中转配置").waitFor();
    const [written] = await calls(page, "apply_tool_profile");
    assert.equal(written.toolId, "codex");
    assert.equal(written.key, "sk-typed");
    await tabTo(page, "关闭对话框");
    await page.keyboard.press("Enter");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    assert.equal((await focused(page)).name, "配置 Codex CLI", "the focus is back on the card that opened the dialog");
  } finally {
    await context.close();
  }
});

test("the focus never leaves an open dialog, forwards or backwards", async () => {
  const { page, context } = await openPage({ tool_env_conflicts: ["OPENAI_API_KEY"] });
  try {
    await page.locator('[data-tool="codex"]').click();
    await page.getByRole("dialog").waitFor();
    const outside = [];
    for (const [key, times] of [["Tab", 40], ["Shift+Tab", 40]]) {
      for (let i = 0; i < times; i++) {
        await page.keyboard.press(key);
        const f = await focused(page);
        if (!f.inDialog) outside.push(`${key} ${i}: ${f.name}`);
      }
    }
    assert.deepEqual(outside, []);
    assert.equal(await page.evaluate(() => document.querySelector(".tools-grid, .pulse-scroll")?.scrollTop ?? 0), 0, "the page behind did not scroll");
  } finally {
    await context.close();
  }
});

test("a button that turns busy keeps the focus, and Tab goes on from it", async () => {
  const { page, context } = await openPage();
  try {
    // The save waits until the test lets it answer.
    await page.evaluate(() => {
      const real = window.__PARVO__.invoke;
      window.__PARVO__.invoke = (cmd, args) =>
        cmd === "apply_tool_profile" ? new Promise((answer) => (window.__answerSave = () => answer(real(cmd, args)))) : real(cmd, args);
    });
    await tabTo(page, "配置 Codex CLI");
    await page.keyboard.press("Enter");
    await page.getByRole("dialog").waitFor();
    await tabTo(page, "密钥");
    await page.keyboard.type("sk-typed");
    await tabTo(page, "仅修改配置");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => typeof window.__answerSave === "function");
    assert.deepEqual(await focused(page), { name: "仅修改配置", inDialog: true }, "the busy button keeps the focus");
    await page.keyboard.press("Tab");
    assert.deepEqual(await focused(page), { name: "启动工具", inDialog: true }, "Tab goes on to the next button");
    await page.evaluate(() => window.__answerSave());
    await page.getByRole("status").getByText("已写入Velmar中转配置").waitFor();
  } finally {
    await context.close();
  }
});

describe("Escape closes the topmost layer", () => {
  test("the configuration dialog, giving the focus back", async () => {
    const { page, context } = await openPage();
    try {
      await tabTo(page, "配置 Codex CLI");
      await page.keyboard.press("Enter");
      await page.getByRole("dialog").waitFor();
      await page.keyboard.press("Escape");
      assert.equal(await dialogs(page), 0);
      assert.equal((await focused(page)).name, "配置 Codex CLI");
    } finally {
      await context.close();
    }
  });

  test("the settings dialog", async () => {
    const { page, context } = await openPage();
    try {
      await tabTo(page, "设置");
      await page.keyboard.press("Enter");
      await page.getByRole("dialog", { name: "设置" }).waitFor();
      assert.ok((await focused(page)).inDialog);
      await page.keyboard.press("Escape");
      assert.equal(await dialogs(page), 0);
      assert.equal((await focused(page)).name, "设置");
    } finally {
      await context.close();
    }
  });

  test("the harness close confirmation first, then its dialog", async () => {
    const { page, context } = await openPage();
    try {
      await page.locator('[data-tool="deepseekharness"]').click();
      await page.getByRole("button", { name: "一键关闭" }).click();
      await page.getByText("确认关闭 Harness Web？").waitFor();
      await page.keyboard.press("Escape");
      assert.equal(await page.getByText("确认关闭 Harness Web？").count(), 0);
      assert.equal(await dialogs(page), 1);
      await page.keyboard.press("Escape");
      assert.equal(await dialogs(page), 0);
    } finally {
      await context.close();
    }
  });

  test("a model list before the dialog, and a list goes when Tab leaves its field", async () => {
    const { page, context } = await openPage();
    try {
      await page.locator('[data-tool="claude"]').click();
      await page.getByRole("dialog").waitFor();
      const lists = () => page.getByRole("listbox").count();
      await page.getByLabel("sonnet 实际请求模型").focus();
      assert.equal(await lists(), 1, "focus opens the list");
      await page.keyboard.press("Escape");
      assert.equal(await lists(), 0);
      assert.equal(await dialogs(page), 1, "the dialog stays");
      await page.keyboard.type("c"); // typing opens it again
      assert.equal(await lists(), 1);
      await tabTo(page, "opus 实际请求模型", 10);
      assert.equal(await lists(), 1, "only the focused field's list is open");
      await page.keyboard.press("Tab");
      assert.equal(await lists(), 0);
    } finally {
      await context.close();
    }
  });
});
