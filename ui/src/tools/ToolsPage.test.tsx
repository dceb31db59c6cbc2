import "../test/browserApis";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { user } from "../test/user";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppShell } from "../shell/AppShell";
import { ToolsProvider } from "../state/ToolsProvider";
import { installBridge, runtimeState, tool } from "../test/bridgeStub";
import { renderSettled } from "../test/renderProvider";
import { counterText, visibleTools } from "./filterTools";

const tools = [
  tool("claude", { name: "Claude Code", installed: false }),
  tool("codex", { name: "Codex CLI", broken: true }),
  tool("hermes", { name: "Hermes Agent", category: "Agents", broken: true }),
  tool("claudedesktop", { name: "Claude 桌面端", category: "Desktop", configured: true, statusText: "已接入中转" }),
  tool("zeroclaw", { name: "ZeroClaw", category: "Agents", installed: false, configured: true }),
];

beforeEach(() => localStorage.clear());

describe("filter and order", () => {
  it.each([
    ["all", "CLAUDE", ["claudedesktop", "claude"]],
    ["all", "  claude  ", ["claudedesktop", "claude"]],
    ["all", "   ", ["claudedesktop", "codex", "hermes", "zeroclaw", "claude"]],
    ["Agents", "", ["hermes", "zeroclaw"]],
    ["IDE", "", []],
  ])("tab %s, query %j", (tab, q, ids) => expect(visibleTools(tools, tab, q).map((t) => t.id)).toEqual(ids));

  it("counts configured tools over the whole list", () => {
    expect(counterText(tools)).toBe("已接入 2 · 共 5");
    expect(counterText(tools.map((t) => ({ ...t, configured: false })))).toBe("已接入 0 · 共 5");
  });
});

function renderShell() {
  return renderSettled(
    <ToolsProvider>
      <AppShell />
    </ToolsProvider>,
  );
}

describe("tools page", () => {
  it("shows placeholders during the first scan, then the cards with their states", async () => {
    let answer!: (v: unknown) => void;
    const bridge = installBridge({ get_tool_runtime_state: () => new Promise((r) => (answer = r)), run_tool_install_action: () => true });
    await renderShell();
    expect(screen.getAllByTestId("card-placeholder")).toHaveLength(6);
    expect(screen.queryByText("没有匹配的工具")).toBeNull();
    await act(async () => answer(runtimeState(tools)));
    const card = (id: string) => document.querySelector(`[data-tool="${id}"]`) as HTMLElement;
    await waitFor(() => expect(card("codex")).not.toBeNull());
    expect(within(card("codex")).getByText("修复")).toBeInTheDocument();
    expect(within(card("hermes")).getByText("已安装但异常")).toBeInTheDocument();
    expect(within(card("hermes")).getByText("配置 ›")).toBeInTheDocument();
    expect(within(card("zeroclaw")).getByText("未安装")).toBeInTheDocument();
    expect(within(card("zeroclaw")).getByText("进阶")).toHaveAttribute("title", "进阶工具：需要 Rust/Go/Python 等编译环境，安装较慢");
    expect(within(card("claudedesktop")).getByText("已接入中转")).toBeInTheDocument();
    expect(screen.getByText("已接入 2 · 共 5")).toBeInTheDocument();

    // A missing tool's card ignores clicks; its install button does not open the dialog.
    await user.click(card("claude"));
    expect(screen.queryByRole("dialog")).toBeNull();
    await user.click(within(card("claude")).getByText("一键安装"));
    expect(bridge.callsOf("run_tool_install_action")).toEqual([{ toolId: "claude" }]);
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(within(card("claude")).getByText("安装中…")).toBeInTheDocument());
    expect(screen.getByRole("status")).toHaveTextContent("安装窗口已打开");

    await user.click(card("claudedesktop"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("gives each installed card a button for its action, and the repair button stays its own", async () => {
    const bridge = installBridge({ get_tool_runtime_state: () => runtimeState(tools), run_tool_repair_action: () => true });
    await renderShell();
    await waitFor(() => expect(document.querySelector('[data-tool="codex"]')).not.toBeNull());
    const names = screen.getAllByRole("button", { name: /^配置 / }).map((b) => b.getAttribute("aria-label"));
    expect(names.sort()).toEqual(["配置 Claude 桌面端", "配置 Codex CLI", "配置 Hermes Agent"]);
    await user.click(screen.getByRole("button", { name: "修复" }));
    expect(bridge.callsOf("run_tool_repair_action")).toEqual([{ toolId: "codex" }]);
    expect(screen.queryByRole("dialog")).toBeNull();
    screen.getByRole("button", { name: "配置 Hermes Agent" }).focus();
    await user.keyboard("{Enter}");
    expect(screen.getByRole("dialog", { name: "Hermes Agent" })).toBeInTheDocument();
  });

  it("filters by tab and search, keeps the counter, and refreshes", async () => {
    const bridge = installBridge({ get_tool_runtime_state: () => runtimeState(tools) });
    await renderShell();
    await waitFor(() => expect(document.querySelectorAll(".tool-card")).toHaveLength(5));
    await user.click(screen.getByRole("button", { name: "智能体" }));
    expect([...document.querySelectorAll(".tool-card")].map((c) => c.getAttribute("data-tool"))).toEqual(["hermes", "zeroclaw"]);
    await user.type(screen.getByPlaceholderText("搜索工具…"), "nothing");
    expect(screen.getByText("没有匹配的工具")).toBeInTheDocument();
    expect(screen.getByText("已接入 2 · 共 5")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "刷新" }));
    await waitFor(() => expect(bridge.callsOf("get_tool_runtime_state")).toHaveLength(2));
  });

  it("falls back from the SVG icon to the PNG, then hides it", async () => {
    installBridge({ get_tool_runtime_state: () => runtimeState([tool("nanobot")]) });
    await renderShell();
    await waitFor(() => expect(document.querySelector('[data-tool="nanobot"] img')).not.toBeNull());
    const img = () => document.querySelector('[data-tool="nanobot"] img') as HTMLImageElement | null;
    expect(img()!.getAttribute("src")).toBe("/icons/tools/nanobot.svg");
    act(() => void img()!.dispatchEvent(new Event("error")));
    expect(img()!.getAttribute("src")).toBe("/icons/tools/nanobot.png");
    act(() => void img()!.dispatchEvent(new Event("error")));
    expect(img()).toBeNull();
    expect(document.querySelector('[data-tool="nanobot"] .icon-tile')).not.toBeNull();
  });
});

describe("a card pressed right after typing in the search field", () => {
  // Keys can reach the page after the click that followed them: the engine
  // queues keys and clicks apart. The last keys come after the press, and
  // the clock stands still until they have all come.
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it.each([
    ["opens its tool once the last keys leave it shown", "Claude 桌面端", "Claude 桌面端"],
    ["does nothing when the last keys filter it away", "Codex CLI", null],
  ])("%s", async (_, pressed, opened) => {
    const shown = [tool("codex", { name: "Codex CLI" }), tool("claudedesktop", { name: "Claude 桌面端", category: "Desktop" })];
    installBridge({ get_tool_runtime_state: () => runtimeState(shown) });
    await renderShell();
    const card = await screen.findByRole("button", { name: `配置 ${pressed}` });
    const search = screen.getByPlaceholderText("搜索工具…");
    let clock = 1_000;
    vi.spyOn(performance, "now").mockImplementation(() => clock);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    act(() => {
      fireEvent.input(search, { target: { value: "c" } });
      fireEvent.click(card);
    });
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => void fireEvent.input(search, { target: { value: "claude" } }));
    clock += 1_000; // no key since
    await act(async () => void vi.advanceTimersByTime(1_000));
    expect(screen.queryAllByRole("dialog").map((d) => d.getAttribute("aria-label"))).toEqual(opened ? [opened] : []);
  });
});

describe("shell", () => {
  it.each([
    ["dark", "dark"],
    ["Dark", "light"],
    ["blue", "light"],
    [null, "light"],
  ])("stored theme %j starts %s", async (stored, theme) => {
    if (stored) localStorage.setItem("parvo.theme", stored);
    installBridge();
    const { App } = await import("../shell/App");
    await renderSettled(<App />);
    expect(document.documentElement.dataset.theme).toBe(theme);
  });

  it("follows maximising, restores to 1160 x 680 centred, and drags only off the buttons", async () => {
    let maximized = false;
    const bridge = installBridge({
      "plugin:window|is_maximized": () => maximized,
      "plugin:window|unmaximize": () => true,
      "plugin:window|set_size": () => true,
      "plugin:window|center": () => true,
      "plugin:window|start_dragging": () => true,
    });
    await renderShell();
    maximized = true;
    await act(async () => bridge.emit("window-resized", { width: 1920, height: 1080 }));
    await waitFor(() => expect(document.documentElement.classList.contains("window-maximized")).toBe(true));
    await user.click(screen.getByRole("button", { name: "最大化" }));
    await waitFor(() => expect(bridge.callsOf("plugin:window|center")).toHaveLength(1));
    const order = bridge.calls.map((c) => c.cmd).filter((c) => /unmaximize|set_size|center/.test(c));
    expect(order).toEqual(["plugin:window|unmaximize", "plugin:window|set_size", "plugin:window|center"]);
    expect(bridge.callsOf("plugin:window|set_size")).toEqual([{ width: 1160, height: 680 }]);

    await user.pointer({ keys: "[MouseLeft]", target: screen.getByText("Parvo") });
    await user.pointer({ keys: "[MouseLeft]", target: screen.getByRole("button", { name: "工具管理" }) });
    await user.pointer({ keys: "[MouseRight]", target: screen.getByTestId("titlebar") });
    expect(bridge.callsOf("plugin:window|start_dragging")).toHaveLength(1);
  });

  describe("an open dialog holds the keyboard and shuts the page behind it", () => {
    // jsdom lays nothing out: every control counts as drawn.
    beforeEach(() => void vi.spyOn(HTMLElement.prototype, "getClientRects").mockReturnValue([new DOMRect()] as unknown as DOMRectList));
    afterEach(() => vi.restoreAllMocks());

    async function openCodex() {
      const shown = [tool("codex", { name: "Codex CLI" }), tool("claudedesktop", { name: "Claude 桌面端", category: "Desktop" })];
      installBridge({ get_tool_runtime_state: () => runtimeState(shown), apply_tool_profile: () => true });
      await renderShell();
      await user.click(await screen.findByRole("button", { name: "配置 Codex CLI" }));
      const dialog = screen.getByRole("dialog");
      const stops = [...dialog.querySelectorAll<HTMLElement>("button, input, select")].filter((e) => !(e as HTMLButtonElement).disabled);
      return { dialog, first: stops[0], last: stops[stops.length - 1] };
    }

    // WebKitGTK names Shift+Tab "Unidentified" and keeps its code.
    it.each([
      ["Shift+Tab", { key: "Tab", code: "Tab", shiftKey: true }, "first", "last"],
      ["WebKitGTK's Shift+Tab", { key: "Unidentified", code: "Tab", shiftKey: true }, "first", "last"],
      ["WebKitGTK's Tab", { key: "Unidentified", code: "Tab", shiftKey: false }, "last", "first"],
    ] as const)("%s from one end goes round to the other", async (_, init, from, to) => {
      const ends = await openCodex();
      ends[from].focus();
      expect(fireEvent.keyDown(ends[from], init)).toBe(false);
      expect(document.activeElement).toBe(ends[to]);
    });

    it("Escape named by its code alone closes the dialog", async () => {
      const { first } = await openCodex();
      fireEvent.keyDown(first, { key: "Unidentified", code: "Escape" });
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    });

    // Escape while an IME holds a composition drops the composition, and
    // only that. Chromium, and so WebView2, names the key "Process" with
    // keyCode 229 and keeps its code (measured with a real composition).
    it("leaves Escape during an IME composition to the IME", async () => {
      const { last } = await openCodex();
      last.focus();
      expect(fireEvent.keyDown(last, { key: "Process", code: "Escape", keyCode: 229, isComposing: true })).toBe(true);
      expect(screen.getByRole("dialog")).toBeInTheDocument();
      expect(document.activeElement).toBe(last);
    });

    it("makes the page behind inert and wakes it when the dialog closes", async () => {
      const { dialog } = await openCodex();
      const behind = [screen.getByRole("button", { name: "配置 Claude 桌面端" }), screen.getByTestId("titlebar")];
      for (const el of behind) expect(el.closest("[inert]")).not.toBeNull();
      expect(dialog.closest("[inert]")).toBeNull();
      await user.keyboard("{Escape}");
      for (const el of behind) expect(el.closest("[inert]")).toBeNull();
      expect(document.querySelectorAll("[inert]")).toHaveLength(0);
    });

    it("keeps a toast that comes up over the dialog readable", async () => {
      await openCodex();
      await user.click(screen.getByRole("button", { name: "仅修改配置" }));
      const toast = await screen.findByRole("status");
      expect(toast.closest("[inert]")).toBeNull();
    });
  });
});
