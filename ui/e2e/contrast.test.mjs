// Every button's text against what is drawn behind it, as the engine computes
// the colours, at rest and under the pointer, in both themes: 4.5:1 at least.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { builtPageInChromium, openStubbedPage, settled, toolRow as row } from "./support.mjs";

const chromium = builtPageInChromium();

const answers = {
  get_tool_runtime_state: {
    relayBaseUrl: "",
    relayEndpoints: [],
    tools: [
      row("codex", "Codex CLI", "CLI Code", { hasOfficial: true, configured: true, statusText: "已接入 Velmar中转" }),
      row("gemini", "Gemini CLI", "CLI Code"),
      row("deepseekharness", "DeepSeek Harness", "CLI Code"),
      row("opencode", "OpenCode", "CLI Code", { installed: false }),
    ],
  },
  get_tool_versions: [{ id: "gemini", version: "0.9.0", broken: true }],
  tool_env_conflicts: ["OPENAI_API_KEY", "OPENAI_BASE_URL"],
  get_harness_web_status: { state: "running", url: "http://127.0.0.1:3080", pid: 9, managedByParvo: false, error: null },
  check_app_update: { hasUpdate: true, currentVersion: "0.1.70", latestVersion: "0.1.71", url: "https://installer.parvo.example/p.exe", size: 1, notes: "" },
  "plugin:window|is_maximized": false,
};

/**
 * The contrast of each enabled button with text inside `scope`: its text
 * colour and background composed over every layer behind it, opacity
 * groups included, as [name, ratio].
 */
function contrasts(scope) {
  const parse = (c) => {
    const m = /rgba?\(([^)]+)\)/.exec(c);
    if (!m) return [0, 0, 0, 0];
    const p = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
  };
  const over = (top, below) => {
    const a = top[3];
    return [0, 1, 2].map((i) => top[i] * a + below[i] * (1 - a)).concat(1);
  };
  const lum = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => {
      v /= 255;
      return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (a, b) => {
    const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  const root = document.querySelector(scope);
  return [...root.querySelectorAll("button")]
    .filter((b) => !b.disabled && b.textContent.trim() !== "" && b.getClientRects().length > 0)
    .map((b) => {
      const chain = [];
      for (let e = b; e; e = e.parentElement) chain.unshift(e);
      let base = [255, 255, 255, 1];
      const groups = []; // [opacity, what lies behind the group]
      for (const e of chain) {
        const s = getComputedStyle(e);
        const o = Number(s.opacity);
        if (o < 1) groups.push([o, base]);
        base = over(parse(s.backgroundColor), base);
      }
      let fg = over(parse(getComputedStyle(b).color), base);
      let bg = base;
      for (const [o, behind] of groups.reverse()) {
        fg = over([...fg.slice(0, 3), o], behind);
        bg = over([...bg.slice(0, 3), o], behind);
      }
      return [b.textContent.trim(), Math.round(ratio(fg, bg) * 100) / 100];
    });
}

/** The buttons in `scope` below 4.5:1, at rest and each under the pointer. */
async function lowContrast(page, scope) {
  await settled(page);
  const low = [];
  const atRest = await page.evaluate(contrasts, scope);
  for (const [name, r] of atRest) if (r < 4.5) low.push(`${name}: ${r}`);
  const buttons = page.locator(scope).locator("button:enabled");
  for (let i = 0; i < (await buttons.count()); i++) {
    const b = buttons.nth(i);
    const name = (await b.textContent()).trim();
    if (name === "" || !(await b.isVisible())) continue;
    await b.hover();
    await settled(page);
    const hovered = (await page.evaluate(contrasts, scope)).find(([n]) => n === name);
    if (hovered && hovered[1] < 4.5) low.push(`${name} (hover): ${hovered[1]}`);
  }
  await page.mouse.move(0, 300);
  return low;
}

for (const theme of ["light", "dark"]) {
  describe(`button text stays readable in the ${theme} theme`, () => {
    const open = async () => {
      const opened = await openStubbedPage(chromium.browser, chromium.site, { answers, theme });
      await opened.page.locator('[data-tool="codex"]').waitFor();
      return opened;
    };

    test("on the tools page", async () => {
      const { page, context } = await open();
      try {
        assert.deepEqual(await lowContrast(page, ".main-area"), []);
      } finally {
        await context.close();
      }
    });

    test("in a dialog with a conflict banner", async () => {
      const { page, context } = await open();
      try {
        await page.locator('[data-tool="codex"]').click();
        await page.getByRole("button", { name: "一键清除（2）" }).waitFor();
        assert.deepEqual(await lowContrast(page, "[role=dialog]"), []);
        await page.getByRole("tab", { name: "官方接口" }).click();
        assert.deepEqual(await lowContrast(page, "[role=dialog]"), []);
      } finally {
        await context.close();
      }
    });

    test("in the harness close confirmation", async () => {
      const { page, context } = await open();
      try {
        await page.locator('[data-tool="deepseekharness"]').click();
        await page.getByRole("button", { name: "一键关闭" }).click();
        await page.getByRole("button", { name: "确认关闭" }).waitFor();
        assert.deepEqual(await lowContrast(page, "[role=dialog]"), []);
      } finally {
        await context.close();
      }
    });

    test("in the settings dialog with an update offered", async () => {
      const { page, context } = await open();
      try {
        await page.getByRole("button", { name: "设置" }).click();
        await page.getByRole("button", { name: "检测更新" }).click();
        await page.getByRole("button", { name: "立即更新" }).waitFor();
        assert.deepEqual(await lowContrast(page, "[role=dialog]"), []);
      } finally {
        await context.close();
      }
    });
  });
}
