// The configuration dialog's form controls and texts as drawn: colours from
// the theme's tokens, the desktop note as one sentence, the official model
// rows marked only when chosen.
import assert from "node:assert/strict";
import { test } from "node:test";
import { builtPageInChromium, openStubbedPage, pixels, settled, tokenColor, toolRow as row } from "./support.mjs";

const chromium = builtPageInChromium();

const answers = {
  get_tool_runtime_state: {
    relayBaseUrl: "",
    relayEndpoints: [],
    tools: [
      row("codex", "Codex CLI", "CLI Code", { hasOfficial: true }),
      row("claudedesktop", "Claude 桌面端", "Desktop"),
    ],
  },
  get_tool_versions: [],
  tool_env_conflicts: [],
  "plugin:window|is_maximized": false,
};

async function openDialog(theme, id) {
  const opened = await openStubbedPage(chromium.browser, chromium.site, { answers, theme });
  const { page } = opened;
  await page.locator(`[data-tool="${id}"]`).click();
  await page.getByRole("dialog").getByRole("tab").first().waitFor();
  await settled(page);
  return opened;
}

for (const theme of ["light", "dark"]) {
  test(`the select, its options and the placeholders take the ${theme} theme's tokens`, async () => {
    const { page, context } = await openDialog(theme, "codex");
    try {
      const [input, surface, text, muted] = await Promise.all(
        ["--bg-input-rgb", "--bg-surface-rgb", "--text-primary-rgb", "--text-muted-rgb"].map((t) => tokenColor(page, t)),
      );
      const dialog = page.getByRole("dialog");
      const colours = (locator, pseudo) =>
        locator.evaluate((e, p) => {
          const s = getComputedStyle(e, p);
          return { background: s.backgroundColor, color: s.color, scheme: s.colorScheme, appearance: s.appearance };
        }, pseudo);
      const option = await colours(dialog.locator("option").first());
      assert.deepEqual({ background: option.background, color: option.color }, { background: surface, color: text }, "option");
      for (const field of [dialog.getByLabel("密钥"), dialog.getByLabel("模型"), page.getByPlaceholder("搜索工具…")]) {
        assert.equal((await colours(field, "::placeholder")).color, muted, `placeholder of ${await field.getAttribute("placeholder")}`);
        assert.equal((await colours(field)).color, text, "typed text");
      }
      const select = await colours(dialog.getByLabel("线路"));
      assert.deepEqual(
        { background: select.background, color: select.color, scheme: select.scheme, appearance: select.appearance },
        { background: input, color: text, scheme: theme, appearance: "none" },
        "select",
      );
      // A native control left in the engine's light look shows up as a light
      // box in the dark theme: the select is drawn in the input colour.
      const box = await dialog.getByLabel("线路").boundingBox();
      const shot = await page.screenshot();
      const [inside] = await pixels(chromium.browser, shot, [[Math.round(box.x + 4), Math.round(box.y + box.height / 2)]]);
      assert.equal(`rgb(${inside.join(", ")})`, input, "select background as drawn");
    } finally {
      await context.close();
    }
  });
}

test("only the chosen official model row is marked, in the dark theme", async () => {
  const { page, context } = await openDialog("dark", "codex");
  try {
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("tab", { name: "官方接口" }).click();
    const radios = dialog.getByRole("radio");
    assert.equal(await radios.count(), 4);
    await radios.nth(1).check();
    await settled(page);
    const centres = [];
    for (let i = 0; i < 4; i++) {
      const b = await radios.nth(i).boundingBox();
      centres.push([Math.round(b.x + b.width / 2), Math.round(b.y + b.height / 2)]);
    }
    const drawn = await pixels(chromium.browser, await page.screenshot(), centres);
    const accent = (await tokenColor(page, "--accent-rgb")).match(/\d+/g).map(Number);
    const surface = (await tokenColor(page, "--bg-surface-rgb")).match(/\d+/g).map(Number);
    const near = (a, b) => a.every((c, i) => Math.abs(c - b[i]) <= 24);
    drawn.forEach((px, i) => {
      const chosen = i === 1;
      assert.ok(near(px, chosen ? accent : surface), `row ${i}: centre ${px} should be ${chosen ? "the accent" : "the surface"}`);
    });
    assert.deepEqual(await radios.evaluateAll((rs) => rs.map((r) => r.checked)), [false, true, false, false]);
  } finally {
    await context.close();
  }
});

test("the Claude desktop note reads as one sentence with the bold words inline", async () => {
  const { page, context } = await openDialog("light", "claudedesktop");
  try {
    const lines = await page.getByRole("dialog").locator(".box.note").evaluate((note) => {
      const rectOf = (node) => {
        const r = document.createRange();
        r.selectNodeContents(node);
        return r.getClientRects()[0];
      };
      const [before, bold, afterText] = note.childNodes;
      return [before, bold, afterText].map((n) => {
        const r = rectOf(n);
        return { text: n.textContent.slice(0, 6), top: Math.round(r.top), bottom: Math.round(r.bottom) };
      });
    });
    assert.deepEqual(lines.map((l) => l.text), ["写入后", "重启 Cla", "生效。下面可"]);
    const [first, ...rest] = lines;
    for (const l of rest) {
      assert.ok(Math.abs(l.top - first.top) <= 2 && Math.abs(l.bottom - first.bottom) <= 2, `"${l.text}" on the line of "${first.text}": ${JSON.stringify(lines)}`);
    }
  } finally {
    await context.close();
  }
});

test("the dialogs are drawn even when the engine never runs their entrance animation", async () => {
  const { page, context } = await openStubbedPage(chromium.browser, chromium.site, { answers, theme: "dark" });
  try {
    // Every animation held at its first frame, as a compositor that never
    // starts them would leave them.
    const cdp = await context.newCDPSession(page);
    await cdp.send("Animation.enable");
    await cdp.send("Animation.setPlaybackRate", { playbackRate: 0 });
    const drawn = (backdrop) =>
      page.waitForFunction((sel) => {
        const b = document.querySelector(sel);
        const d = b?.querySelector('[role="dialog"]');
        return Boolean(d) && getComputedStyle(b).opacity === "1" && getComputedStyle(d).opacity === "1";
      }, backdrop, { timeout: 10_000 });
    await page.locator('[data-tool="codex"]').click();
    await drawn('[data-testid="dialog-backdrop"]');
    await page.mouse.click(5, 600);
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await page.getByTestId("titlebar").getByRole("button", { name: "设置" }).click();
    await drawn('[data-testid="settings-backdrop"]');
  } finally {
    await context.close();
  }
});
