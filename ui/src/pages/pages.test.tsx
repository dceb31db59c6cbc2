import "../test/browserApis";
import { act, screen, waitFor, within } from "@testing-library/react";
import { user } from "../test/user";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { AppShell } from "../shell/AppShell";
import { ToolsProvider } from "../state/ToolsProvider";
import { fail, installBridge, runtimeState, tool, type Handler } from "../test/bridgeStub";
import { renderSettled } from "../test/renderProvider";
import { overviewDetail } from "./OverviewPage";
import { runtimeBadge } from "./RuntimeBadge";
import type { EnvironmentStatus } from "../state/types";

beforeEach(() => localStorage.clear());

async function renderShell(handlers: Record<string, Handler> = {}) {
  const bridge = installBridge(handlers);
  await renderSettled(
    <ToolsProvider>
      <AppShell />
    </ToolsProvider>,
  );
  return bridge;
}

const nav = (label: string) => user.click(within(screen.getByTestId("titlebar")).getByRole("button", { name: label }));

describe("overview", () => {
  it.each([
    ["installed with a model", tool("a", { currentModel: "gpt-5.5", version: "1.0" }), "gpt-5.5"],
    ["installed with a version only", tool("a", { version: "1.0" }), "1.0"],
    ["installed with neither", tool("a"), "已安装"],
    ["missing with a known version", tool("a", { installed: false, version: "1.0", currentModel: "x" }), "未安装"],
  ])("detail of a tool %s", (_, t, text) => expect(overviewDetail(t)).toBe(text));

  it("counts the tools and lists them in the backend's order", async () => {
    const tools = [
      tool("zeroclaw", { name: "ZeroClaw", installed: false }),
      tool("claude", { name: "Claude Code", configured: true, statusText: "已接入 Velmar中转", currentModel: "claude-sonnet-5" }),
      tool("codex", { name: "Codex CLI" }),
    ];
    await renderShell({ get_tool_runtime_state: () => runtimeState(tools) });
    await nav("状态总览");
    const list = await screen.findByTestId("status-list");
    await waitFor(() => expect(list.querySelectorAll("[data-tool]")).toHaveLength(3));
    expect([...list.querySelectorAll("[data-tool]")].map((e) => e.getAttribute("data-tool"))).toEqual(["zeroclaw", "claude", "codex"]);
    const values = [...document.querySelectorAll(".stat-tile")].map((e) => e.textContent);
    expect(values).toEqual(["3工具总数", "2已安装", "1已接入"]);
    expect(within(list.querySelector('[data-tool="claude"]') as HTMLElement).getByText("已接入 Velmar中转")).toBeInTheDocument();
  });

  it("shows zeros and an empty card without tools", async () => {
    await renderShell({ get_tool_runtime_state: () => runtimeState([]) });
    await nav("状态总览");
    expect([...document.querySelectorAll(".stat-value")].map((e) => e.textContent)).toEqual(["0", "0", "0"]);
    expect(screen.getByTestId("status-list").children).toHaveLength(0);
  });

  it("on an empty profile counts every tool, none installed or configured", async () => {
    await renderShell();
    await nav("状态总览");
    const list = await screen.findByTestId("status-list");
    await waitFor(() => expect(list.querySelectorAll("[data-tool]")).toHaveLength(22));
    expect([...document.querySelectorAll(".stat-value")].map((e) => e.textContent)).toEqual(["22", "0", "0"]);
  });
});

const node = (over: Partial<EnvironmentStatus> = {}): EnvironmentStatus => ({
  id: "node", name: "Node.js", note: "npm 工具需要", installed: true, version: "20.11.0", canInstall: true, outdated: true, ...over,
});

describe("runtime page", () => {
  it("badges known runtimes by id and others by their first character", () => {
    expect(runtimeBadge("python", "Python")).toEqual({ color: "#3776AB", glyph: "Py" });
    expect(runtimeBadge("deno", "Deno")).toEqual({ color: "#6B7280", glyph: "D" });
  });

  it("shows each runtime's state and action after a check", async () => {
    const statuses = [
      node(),
      node({ id: "python", name: "Python", installed: false, version: null, note: "" }),
      node({ id: "rust", name: "Rust", installed: true, version: null, outdated: false }),
      node({ id: "winget", name: "winget", installed: false, version: null, canInstall: false, note: "" }),
      node({ id: "go", name: "Go", installed: false, version: null, note: "Go 工具需要", canInstall: false }),
    ];
    const bridge = await renderShell({ check_environments: () => statuses, install_environment: () => fail("该项无需或无法自动安装") });
    await nav("本机环境");
    expect(screen.getByText("点右上角「检测」查看本机运行环境")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "检测" }));
    await screen.findByRole("button", { name: "重新检测" });

    const card = (id: string) => within(document.querySelector(`[data-runtime="${id}"]`) as HTMLElement);
    expect(card("node").getByText("20.11.0（过旧，需升级到 22.19+）")).toHaveClass("amber");
    expect(card("python").getByText("未安装")).toBeInTheDocument();
    expect(card("rust").getByText("已安装")).toBeInTheDocument();
    expect(card("rust").getByText("已就绪")).toBeInTheDocument();
    expect(card("winget").getByText("系统自带")).toBeInTheDocument();
    expect(card("go").getByText("Go 工具需要")).toBeInTheDocument();

    await user.click(card("node").getByRole("button", { name: "升级" }));
    await user.click(card("python").getByRole("button", { name: "安装" }));
    expect(bridge.callsOf("install_environment")).toEqual([{ id: "node" }, { id: "python" }]);
    expect(screen.queryByRole("status")).toBeNull(); // a refused setup shows nothing
  });

  it("starts one setup script per runtime until a new check, however often 安装 is pressed", async () => {
    let opened: (v: unknown) => void = () => {};
    const python = node({ id: "python", name: "Python", installed: false, version: null, note: "" });
    const bridge = await renderShell({ check_environments: () => [python], install_environment: () => new Promise((r) => (opened = r)) });
    await nav("本机环境");
    await user.click(screen.getByRole("button", { name: "检测" }));
    const install = await screen.findByRole("button", { name: "安装" });
    await user.dblClick(install);
    expect(bridge.callsOf("install_environment")).toEqual([{ id: "python" }]);
    await act(async () => opened(true));
    const button = await screen.findByRole("button", { name: "安装窗口已打开" });
    await user.click(button);
    expect(bridge.callsOf("install_environment")).toHaveLength(1);
    await user.click(screen.getByRole("button", { name: "重新检测" }));
    await user.click(await screen.findByRole("button", { name: "安装" }));
    expect(bridge.callsOf("install_environment")).toHaveLength(2);
  });

  it("starts one check for a double click and keeps the last cards when a check fails", async () => {
    let release: (v: unknown) => void = () => {};
    const bridge = await renderShell({ check_environments: () => new Promise((r) => (release = r)) });
    await nav("本机环境");
    const button = screen.getByRole("button", { name: "检测" });
    await user.dblClick(button);
    expect(bridge.callsOf("check_environments")).toHaveLength(1);
    expect(button).toBeDisabled();
    expect(screen.getByText("检测中…")).toBeInTheDocument();
    await act(async () => release([node()]));
    await screen.findByRole("button", { name: "重新检测" });

    bridge.handlers.check_environments = () => fail("检测失败");
    await user.click(screen.getByRole("button", { name: "重新检测" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "重新检测" })).toBeEnabled());
    expect(document.querySelector('[data-runtime="node"]')).not.toBeNull();
  });

  it("a failed first check leaves the placeholder; coming back starts over", async () => {
    const bridge = await renderShell({ check_environments: () => fail("检测失败") });
    await nav("本机环境");
    await user.click(screen.getByRole("button", { name: "检测" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "检测" })).toBeEnabled());
    expect(screen.getByText("点右上角「检测」查看本机运行环境")).toBeInTheDocument();

    bridge.handlers.check_environments = () => [node()];
    await user.click(screen.getByRole("button", { name: "检测" }));
    await screen.findByRole("button", { name: "重新检测" });
    await nav("新手说明");
    await nav("本机环境");
    expect(screen.getByRole("button", { name: "检测" })).toBeInTheDocument();
    expect(screen.getByText("点右上角「检测」查看本机运行环境")).toBeInTheDocument();
  });
});

describe("guide page", () => {
  it("opens one tutorial at a time and keeps a configuration snippet's layout", async () => {
    await renderShell();
    await nav("新手说明");
    const rows = [...document.querySelectorAll("[data-tutorial]")].map((e) => e.getAttribute("data-tutorial"));
    expect(rows).toEqual(["clawx", "qoder", "cursor", "vscode", "windsurf", "trae", "traecn"]);
    const head = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name}$`) });
    await user.click(head("VS Code"));
    const pre = document.querySelector('[data-tutorial="vscode"] pre') as HTMLElement;
    expect(pre.textContent).toContain("\n  - name: Velmar中转\n    provider: openai");
    await user.click(head("Cursor"));
    expect(head("VS Code")).toHaveAttribute("aria-expanded", "false");
    expect(head("Cursor")).toHaveAttribute("aria-expanded", "true");
    await user.click(head("Cursor"));
    expect(document.querySelectorAll('[aria-expanded="true"]')).toHaveLength(0);
  });

  it("a tutorial opened from the configuration dialog is open and scrolled to; a later visit starts closed", async () => {
    const scrolled: string[] = [];
    const spy = vi.fn(function (this: HTMLElement, _options?: ScrollIntoViewOptions) {
      scrolled.push(this.getAttribute("data-tutorial") ?? "");
    });
    Element.prototype.scrollIntoView = spy;
    await renderShell({ get_tool_runtime_state: () => runtimeState([tool("cursor", { name: "Cursor", noModelConfig: true })]) });
    await waitFor(() => expect(document.querySelector('[data-tool="cursor"]')).not.toBeNull());
    await user.click(document.querySelector('[data-tool="cursor"]') as HTMLElement);
    await user.click(await screen.findByRole("button", { name: "查看完整配置教程（共 5 步）" }));
    await waitFor(() => expect(screen.getByRole("button", { name: /^Cursor$/ })).toHaveAttribute("aria-expanded", "true"));
    expect(scrolled).toEqual(["cursor"]);
    expect(spy.mock.calls[0][0]).toEqual({ behavior: "smooth", block: "start" });

    await nav("工具管理");
    await nav("新手说明");
    expect(document.querySelectorAll('[aria-expanded="true"]')).toHaveLength(0);
    expect(scrolled).toEqual(["cursor"]);
    delete (Element.prototype as Partial<Element>).scrollIntoView;
  });
});
