import "../test/browserApis";
import { act, screen, waitFor } from "@testing-library/react";
import { user } from "../test/user";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { relayProviders } from "../catalog/relays";
import { readKeyMap, resetKeyCache } from "../storage/secureKeys";
import { ToolsProvider, useTools } from "../state/ToolsProvider";
import { fail, installBridge, runtimeState, tool, type Handler } from "../test/bridgeStub";
import { renderSettled } from "../test/renderProvider";
import { ToolConfigDialog } from "./ToolConfigDialog";

const korvel = relayProviders[1].endpoints[0];

/** Switches the open dialog to another tool, as a card would. */
let switchTool: (id: string) => void = () => undefined;

function Opener({ id }: { id: string }) {
  const { selectTool, tools, selectedTool } = useTools();
  switchTool = selectTool;
  useEffect(() => {
    if (tools.length > 0 && selectedTool === null) selectTool(id);
  }, [tools.length, id, selectTool]);
  return <button onClick={() => selectTool(id)}>reopen</button>;
}

async function openDialog(id: string, handlers: Record<string, Handler> = {}, endpoints?: string[]) {
  const tools = [
    tool("codex", { name: "Codex CLI" }),
    tool("opencode", { version: null, configPath: "" }),
    tool("cursor", { name: "Cursor", noModelConfig: true }),
    tool("deepseekharness"),
  ];
  const bridge = installBridge({ get_tool_runtime_state: () => runtimeState(tools, endpoints), ...handlers });
  await renderSettled(
    <ToolsProvider>
      <Opener id={id} />
      <ToolConfigDialog />
    </ToolsProvider>,
  );
  await screen.findByRole("dialog");
  return bridge;
}

beforeEach(() => {
  localStorage.clear();
  resetKeyCache();
});

afterEach(() => vi.restoreAllMocks());

describe("configuration dialog", () => {
  it("shows dashes for a missing version and configuration path", async () => {
    await openDialog("opencode");
    expect(screen.getByText("版本 - · -")).toBeInTheDocument();
  });

  it("clears conflicting variables one by one and re-reads the list", async () => {
    let left = ["ANTHROPIC_BASE_URL", "OPENAI_API_KEY"];
    const bridge = await openDialog("codex", {
      tool_env_conflicts: () => left,
      repair: ({ issueId }) => (issueId === "env:OPENAI_API_KEY" ? fail("拒绝访问") : ((left = left.filter((n) => `env:${n}` !== issueId)), true)),
    });
    await screen.findByText("ANTHROPIC_BASE_URL、OPENAI_API_KEY");
    await user.click(screen.getByRole("button", { name: "一键清除（2）" }));
    await screen.findByRole("button", { name: "一键清除（1）" });
    expect(bridge.callsOf("repair")).toEqual([{ issueId: "env:ANTHROPIC_BASE_URL" }, { issueId: "env:OPENAI_API_KEY" }]);
    left = [];
    bridge.handlers.repair = () => true;
    await user.click(screen.getByRole("button", { name: "一键清除（1）" }));
    await waitFor(() => expect(screen.queryByTestId("conflicts")).toBeNull());
  });

  it("arms the uninstall on the first click and uninstalls on the second", async () => {
    const bridge = await openDialog("codex", { uninstall_tool: () => fail("该工具暂不支持一键卸载") });
    await user.click(screen.getByRole("button", { name: "卸载" }));
    expect(bridge.callsOf("uninstall_tool")).toHaveLength(0);
    expect(screen.getByRole("button", { name: "确认卸载？" })).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "确认卸载？" }));
    await waitFor(() => expect(bridge.callsOf("uninstall_tool")).toEqual([{ toolId: "codex" }]));
    expect(screen.getByRole("dialog")).toBeInTheDocument(); // a failure leaves it open

    await user.click(screen.getByRole("button", { name: "卸载" }));
    await user.click(screen.getByRole("button", { name: "关闭对话框" }));
    await user.click(screen.getByRole("button", { name: "reopen" }));
    expect(screen.getByRole("button", { name: "卸载" })).toBeInTheDocument();
  });

  it("on the official route lists the official models and the official key", async () => {
    localStorage.setItem("parvo.accessRoute", JSON.stringify({ codex: "official" }));
    localStorage.setItem("parvo.officialKeys", JSON.stringify({ codex: "sk-official" }));
    localStorage.setItem("parvo.relayKeys", JSON.stringify({ codex: "sk-relay" }));
    await openDialog("codex");
    expect(screen.getAllByRole("radio")).toHaveLength(4);
    expect(screen.getByText("官方密钥")).toBeInTheDocument();
    await waitFor(() => expect(screen.getByLabelText("密钥")).toHaveValue("sk-official"));
    expect(screen.queryByLabelText("模型")).toBeNull();
  });

  it("on the korvel route shows no endpoint block and names Korvel", async () => {
    await openDialog("opencode");
    await user.click(screen.getByRole("tab", { name: "Korvel" }));
    expect(screen.getByText("Korvel密钥（本工具单独保存）")).toBeInTheDocument();
    expect(screen.queryByLabelText("线路")).toBeNull();
    expect(screen.queryByRole("tab", { name: "官方接口" })).toBeNull();
  });

  it("shows the relay override as a custom URL that presets do not replace", async () => {
    const override = "https://mine.example/v1";
    await openDialog("codex", {}, [override, korvel]);
    expect(screen.getByLabelText("线路")).toHaveValue("__custom__");
    expect(screen.getByLabelText("自定义中转地址")).toHaveValue(override);
    await user.selectOptions(screen.getByLabelText("线路"), relayProviders[0].endpoints[1]);
    expect(screen.getByLabelText("线路")).toHaveValue("__custom__");
    expect(screen.getByLabelText("自定义中转地址")).toHaveValue(override);
  });

  it("shows an editor's tutorial card and only its website and launch buttons", async () => {
    await openDialog("cursor");
    expect(screen.getByText("这是编辑器，接入中转分几步")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /查看完整配置教程（共 5 步）/ })).toBeInTheDocument();
    const footer = document.querySelector(".dialog-foot")!;
    expect([...footer.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["卸载", "官网", "启动工具"]);
  });

  it("starts the harness web server from the launch button and shows it starting", async () => {
    const bridge = await openDialog("deepseekharness", {
      get_harness_web_status: () => ({ state: "stopped", url: "http://127.0.0.1:3080", pid: null, managedByParvo: false, error: null }),
      apply_tool_profile: () => true,
      start_deepseek_harness_web: () => new Promise(() => {}),
    });
    await user.type(screen.getByLabelText("密钥"), "hk");
    await act(async () => user.click(screen.getByRole("button", { name: "启动工具" })));
    expect(await screen.findByText("Harness Web 正在启动")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "处理中…" })).toHaveAttribute("aria-disabled", "true");
    expect(bridge.callsOf("launch_tool")).toHaveLength(0);
  });

  it("stores a typed key when typing pauses or an action takes it, not on each key", async () => {
    const bridge = await openDialog("codex", { apply_tool_profile: () => true });
    const writes = vi.spyOn(Storage.prototype, "setItem");
    const keyWrites = () => writes.mock.calls.filter(([k]) => k === "parvo.relayKeys").length;
    const typed = "sk-typed-0123456789abcdefghijklmnopqrstu";
    // Without pauses between the keys no timer can run while typing, however
    // slow the machine: a store before the click comes from a keystroke.
    await user.type(screen.getByLabelText("密钥"), typed, { delay: null });
    await user.click(screen.getByRole("button", { name: "仅修改配置" }));
    await waitFor(() => expect(bridge.callsOf("apply_tool_profile").map((a) => a.key)).toEqual([typed]));
    await waitFor(async () => expect(await readKeyMap("parvo.relayKeys")).toEqual({ codex: typed }));
    expect(keyWrites()).toBe(1);
    await user.type(screen.getByLabelText("密钥"), "Z");
    await waitFor(async () => expect(await readKeyMap("parvo.relayKeys")).toEqual({ codex: `${typed}Z` }));
    expect(keyWrites()).toBe(2);
  });

  it("saves another tool's configuration while a harness start waits", async () => {
    const bridge = await openDialog("deepseekharness", {
      get_harness_web_status: () => ({ state: "stopped", url: "http://127.0.0.1:3080", pid: null, managedByParvo: false, error: null }),
      apply_tool_profile: () => true,
      start_deepseek_harness_web: () => new Promise(() => {}),
    });
    await user.type(screen.getByLabelText("密钥"), "hk");
    await user.click(screen.getByRole("button", { name: "启动工具" }));
    await screen.findByText("Harness Web 正在启动");
    await act(async () => switchTool("codex"));
    await screen.findByText("Codex CLI");
    expect(screen.getByRole("button", { name: "启动工具" })).not.toHaveAttribute("aria-disabled");
    await user.type(screen.getByLabelText("密钥"), "sk-codex");
    await user.click(screen.getByRole("button", { name: "仅修改配置" }));
    await waitFor(() => expect(bridge.callsOf("apply_tool_profile").map((a) => a.toolId)).toEqual(["deepseekharness", "codex"]));
    await act(async () => switchTool("deepseekharness"));
    expect(screen.getByRole("button", { name: "处理中…" })).toHaveAttribute("aria-disabled", "true");
  });

  it("asks before closing the harness server and passes closeExternal for a foreign one", async () => {
    const bridge = await openDialog("deepseekharness", {
      get_harness_web_status: () => ({ state: "running", url: "http://127.0.0.1:3080", pid: 9, managedByParvo: false, error: null }),
      close_deepseek_harness_web: () => ({ closed: true, portReleased: true, managedByParvo: false, message: "ok" }),
    });
    await screen.findByText("检测到外部 Harness 服务。请先在原启动终端停止它，再使用新密钥启动。");
    expect(screen.queryByRole("button", { name: "重启并应用密钥" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "一键关闭" }));
    expect(bridge.callsOf("close_deepseek_harness_web")).toHaveLength(0);
    await user.click(screen.getByRole("button", { name: "确认关闭" }));
    await waitFor(() => expect(bridge.callsOf("close_deepseek_harness_web")).toEqual([{ closeExternal: true }]));
  });

  it("never renders outside text as markup", async () => {
    await openDialog("codex", { tool_env_conflicts: () => ["<img src=x onerror=alert(1)>"] });
    await screen.findByText("<img src=x onerror=alert(1)>");
    expect(document.querySelector("img[src=x]")).toBeNull();
  });
});
