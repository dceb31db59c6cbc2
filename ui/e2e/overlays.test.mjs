// What is drawn over the configuration dialog: the toast in the smallest
// window, and the Claude editor's model list, which must not be cut off by
// the dialog's scrolling body.
import assert from "node:assert/strict";
import { test } from "node:test";
import { builtPageInChromium, openStubbedPage, settled, toolRow as row } from "./support.mjs";

const chromium = builtPageInChromium();

const answers = {
  get_tool_runtime_state: {
    relayBaseUrl: "",
    relayEndpoints: [],
    tools: [row("claude", "Claude Code", "CLI Code"), row("codex", "Codex CLI", "CLI Code")],
  },
  get_tool_versions: [],
  tool_env_conflicts: [],
  get_claude_roles: { roles: [], fromFile: false },
  "plugin:window|is_maximized": false,
};

async function openDialog(id, size = {}) {
  const opened = await openStubbedPage(chromium.browser, chromium.site, { answers, ...size });
  await opened.page.locator(`[data-tool="${id}"]`).click();
  await opened.page.getByRole("dialog").getByRole("tab").first().waitFor();
  await settled(opened.page);
  return opened;
}

const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

test("at 900 x 560 the toast is clear of the dialog's footer", async () => {
  const { page, context } = await openDialog("codex", { width: 900, height: 560 });
  try {
    await page.getByRole("button", { name: "仅修改配置" }).click(); // no key yet: an error toast
    const toast = await page.getByRole("status").boundingBox();
    const foot = await page.locator(".dialog-foot").boundingBox();
    assert.ok(foot.y + foot.height <= 560, "the footer is inside the window");
    assert.ok(!overlap(toast, foot), `toast ${JSON.stringify(toast)} over footer ${JSON.stringify(foot)}`);
  } finally {
    await context.close();
  }
});

test("the Claude editor's model list shows every row, also from the bottom of the body", async () => {
  const { page, context } = await openDialog("claude");
  try {
    const field = page.locator('[aria-label$="实际请求模型"]').last();
    await field.evaluate((e) => e.scrollIntoView({ block: "end" }));
    await field.fill(""); // an empty field lists every model
    const options = page.getByRole("listbox").getByRole("option");
    await options.first().waitFor();
    const count = await options.count();
    assert.ok(count >= 4, `${count} models listed`);
    // Each row is what the window shows at its centre: nothing clips or covers it.
    const hidden = await options.evaluateAll((rows) =>
      rows
        .filter((r) => {
          const b = r.getBoundingClientRect();
          return !r.contains(document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2));
        })
        .map((r) => r.textContent),
    );
    // The list scrolls itself beyond 11rem; the rows it shows are all there.
    const list = await page.getByRole("listbox").boundingBox();
    const inList = await options.evaluateAll(
      (rows, l) => rows.filter((r) => r.getBoundingClientRect().bottom <= l.y + l.height).map((r) => r.textContent),
      list,
    );
    assert.ok(inList.length >= 4, `rows in the list's box: ${inList}`);
    assert.deepEqual(hidden.filter((t) => inList.includes(t)), [], "rows cut off");
    await options.nth(2).click();
    assert.equal(await field.inputValue(), inList[2]);
  } finally {
    await context.close();
  }
});

test("a long failure is shown whole, over several lines, inside the window", async () => {
  const reason = "线路 127.0.0.1:18941 超过 10 秒未响应；配置文件 C:\\Users\\me\\.codex\\config.toml 第 12 行第 3 列：缺少右括号，请修正后再试";
  const opened = await openStubbedPage(chromium.browser, chromium.site, {
    answers: { ...answers, apply_tool_profile: { fails: reason } },
    width: 900,
    height: 560,
  });
  const { page, context } = opened;
  try {
    await page.locator('[data-tool="codex"]').click();
    await page.getByLabel("密钥").fill("sk-1");
    await page.getByRole("button", { name: "仅修改配置" }).click();
    const toast = page.getByRole("status");
    await toast.getByText("写入失败：", { exact: false }).waitFor();
    assert.equal(await toast.textContent(), `写入失败：${reason}`);
    const shown = await toast.locator(".toast-text").evaluate((e) => {
      const r = e.getBoundingClientRect();
      const line = parseFloat(getComputedStyle(e).lineHeight);
      return { clipped: e.scrollWidth > e.clientWidth || e.scrollHeight > e.clientHeight, lines: Math.round(r.height / line), left: r.left, right: r.right };
    });
    assert.equal(shown.clipped, false);
    assert.ok(shown.lines >= 2, `${shown.lines} lines`);
    assert.ok(shown.left >= 0 && shown.right <= 900, `text from ${shown.left} to ${shown.right}`);
    await toast.getByRole("button", { name: "关闭提示" }).click();
    assert.equal(await toast.count(), 0);
  } finally {
    await context.close();
  }
});
