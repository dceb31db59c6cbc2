import "../test/browserApis";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { user } from "../test/user";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { defaultClaudeExtras, defaultClaudeRoles, type ClaudeRoleMappingInput } from "../catalog/claudeRoles";
import { AppShell } from "../shell/AppShell";
import { ToolsProvider } from "../state/ToolsProvider";
import { resetKeyCache } from "../storage/secureKeys";
import { installBridge, runtimeState, tool, type Handler } from "../test/bridgeStub";
import { renderSettled } from "../test/renderProvider";
import { ClaudeRoleEditor, fillModel } from "./ClaudeRoleEditor";
import { maskSettingsSecrets } from "./maskSettingsSecrets";
import { ModelCombo } from "./ModelCombo";

beforeEach(() => {
  localStorage.clear();
  resetKeyCache();
});

describe("maskSettingsSecrets", () => {
  it.each([
    ["a short key", { env: { ANTHROPIC_API_KEY: "sk-1234" } }, { env: { ANTHROPIC_API_KEY: "••••••••" } }],
    ["a long key", { ANTHROPIC_AUTH_TOKEN: "sk-ant-0123456789wxyz" }, { ANTHROPIC_AUTH_TOKEN: "sk-ant…wxyz" }],
    ["an empty key", { CLAUDE_API_KEY: "" }, { CLAUDE_API_KEY: "" }],
    ["a non-text key", { ANTHROPIC_API_KEY: 42, CLAUDE_API_KEY: null }, { ANTHROPIC_API_KEY: 42, CLAUDE_API_KEY: null }],
    ["keys deep in lists", [{ a: { b: [{ CLAUDE_API_KEY: "abcdefghijkl" }] } }], [{ a: { b: [{ CLAUDE_API_KEY: "abcdef…ijkl" }] } }]],
    ["names that are no secret", { MAX_THINKING_TOKENS: "32000-tokens", keyboard: "dvorak-layout", model: "x" }, { MAX_THINKING_TOKENS: "32000-tokens", keyboard: "dvorak-layout", model: "x" }],
    [
      "every name that marks a secret",
      {
        CLAUDE_CODE_OAUTH_TOKEN: "oauth-0123456789",
        OPENAI_API_KEY: "sk-visible-value",
        AWS_BEARER_TOKEN_BEDROCK: "bearer-0123456789",
        ANTHROPIC_CUSTOM_HEADERS: "Authorization: Bearer abc",
        apiKeyHelper: "/opt/print-key.sh",
        mcp: { headers: { Authorization: "Bearer 0123456789" } },
      },
      {
        CLAUDE_CODE_OAUTH_TOKEN: "oauth-…6789",
        OPENAI_API_KEY: "sk-vis…alue",
        AWS_BEARER_TOKEN_BEDROCK: "bearer…6789",
        ANTHROPIC_CUSTOM_HEADERS: "Author… abc",
        apiKeyHelper: "/opt/p…y.sh",
        mcp: { headers: { Authorization: "Bearer…6789" } },
      },
    ],
    ["a plain value", "text", "text"],
  ])("masks %s", (_, input, output) => expect(maskSettingsSecrets(input)).toEqual(output));

  it("keeps key order and leaves a masked value as it is", () => {
    const once = maskSettingsSecrets({ z: 1, ANTHROPIC_API_KEY: "sk-ant-0123456789wxyz", a: 2 });
    expect(Object.keys(once as object)).toEqual(["z", "ANTHROPIC_API_KEY", "a"]);
    expect(maskSettingsSecrets(once)).toEqual(once);
    expect(maskSettingsSecrets({ ANTHROPIC_API_KEY: "••••••••" })).toEqual({ ANTHROPIC_API_KEY: "••••••••" });
  });
});

function rows(change: Partial<Record<string, string>>): ClaudeRoleMappingInput[] {
  return defaultClaudeRoles().map((r) => (r.role in change ? { ...r, model: change[r.role]! } : r));
}

describe("fill model", () => {
  it.each([
    ["the first filled grid row", rows({ sonnet: " ", opus: " glm-5 " }), ["x"], "glm-5"],
    ["the first offered model when the grid is blank", rows({ sonnet: "", opus: "", fable: "", haiku: "", subagent: "", default: "d" }), ["kimi-k2", "x"], "kimi-k2"],
    ["nothing without either", rows({ sonnet: "", opus: "", fable: "", haiku: "", subagent: "" }), [], undefined],
  ])("is %s", (_, r, models, expected) => expect(fillModel(r, models)).toBe(expected));
});

describe("model combo", () => {
  function Combo({ options }: { options: string[] }) {
    const [value, setValue] = useState("");
    return (
      <>
        <ModelCombo value={value} options={options} onChange={setValue} ariaLabel="模型" />
        <span data-testid="value">{value}</span>
        <button>outside</button>
      </>
    );
  }

  it("filters as one types, keeps a model that is not listed, and takes a clicked option", async () => {
    render(<Combo options={["claude-sonnet-5", "claude-opus-4-8", "glm-5"]} />);
    const field = screen.getByRole("textbox", { name: "模型" });
    await user.click(field);
    expect(screen.getAllByRole("option")).toHaveLength(3);
    await user.type(field, " OPUS ");
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["claude-opus-4-8"]);
    await user.clear(field);
    await user.type(field, "my-model");
    expect(screen.getByText("无匹配，将使用当前输入")).toBeInTheDocument();
    expect(screen.getByTestId("value").textContent).toBe("my-model");
    await user.clear(field);
    await user.click(screen.getByRole("option", { name: "glm-5" }));
    expect(screen.getByTestId("value").textContent).toBe("glm-5");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(field).toHaveFocus();
    await user.type(field, "-x");
    expect(screen.getByText("无匹配，将使用当前输入")).toBeInTheDocument(); // typing opens it again
  });

  it.each([
    ["down twice", "{ArrowDown}{ArrowDown}{Enter}", "claude-opus-4-8"],
    ["down past the end", "{ArrowDown}{ArrowDown}{ArrowDown}{ArrowDown}{Enter}", "glm-5"],
    ["up from none", "{ArrowUp}{Enter}", "glm-5"],
    ["up past the top", "{ArrowDown}{ArrowUp}{ArrowUp}{Enter}", "claude-sonnet-5"],
  ])("takes an option by the arrow keys and Enter (%s)", async (_, keys, picked) => {
    render(<Combo options={["claude-sonnet-5", "claude-opus-4-8", "glm-5"]} />);
    const field = screen.getByRole("textbox", { name: "模型" });
    await user.click(field);
    await user.keyboard("{Escape}"); // the arrows open a closed list too
    await user.keyboard(keys);
    expect(screen.getByTestId("value").textContent).toBe(picked);
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(field).toHaveFocus();
  });

  it("opens from its arrow, closes on a press outside, and hints when there are no options", async () => {
    render(<Combo options={[]} />);
    await user.click(screen.getByRole("button", { name: "打开模型列表" }));
    expect(screen.getByText("先点「获取模型列表」，也可直接输入")).toBeInTheDocument();
    fireEvent.mouseDown(screen.getByRole("button", { name: "outside" }));
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.getByRole("button", { name: "打开模型列表" })).toHaveAttribute("tabindex", "-1");
  });
});

describe("role editor alone", () => {
  const props = (over: Partial<Parameters<typeof ClaudeRoleEditor>[0]> = {}) => ({
    roles: rows({ sonnet: "", opus: "", fable: "", haiku: "", subagent: "" }),
    onChange: vi.fn(),
    onFillAll: vi.fn(),
    extras: { ...defaultClaudeExtras },
    onExtrasChange: vi.fn(),
    maskedSettings: null,
    availableModels: [],
    onFetchModels: async () => {},
    ...over,
  });

  it("disables the fill without any model, and copies the first offered model with one", async () => {
    const { rerender } = render(<ClaudeRoleEditor {...props()} />);
    expect(screen.getByRole("button", { name: "一键设置" })).toBeDisabled();
    const onFillAll = vi.fn();
    rerender(<ClaudeRoleEditor {...props({ onFillAll, availableModels: ["deepseek-v4-pro", "glm-5"] })} />);
    await user.click(screen.getByRole("button", { name: "一键设置" }));
    expect(onFillAll).toHaveBeenCalledWith("deepseek-v4-pro");
  });

  it("shows the fetch as under way until its action ends", async () => {
    let release = () => {};
    const onFetchModels = vi.fn(() => new Promise<void>((r) => (release = r)));
    render(<ClaudeRoleEditor {...props({ onFetchModels })} />);
    await user.dblClick(screen.getByRole("button", { name: "获取模型列表" }));
    expect(screen.getByRole("button", { name: "获取中..." })).toBeDisabled();
    expect(onFetchModels).toHaveBeenCalledTimes(1);
    await act(async () => release());
    expect(screen.getByRole("button", { name: "获取模型列表" })).toBeEnabled();
  });

  it("keeps the subagent's display name out of view and toggles 1M per role", async () => {
    const onChange = vi.fn();
    render(<ClaudeRoleEditor {...props({ onChange, roles: defaultClaudeRoles().map((r) => ({ ...r, displayName: `${r.role}-名` })) })} />);
    const sub = screen.getByRole("textbox", { name: "Subagent 显示名称" });
    expect(sub).toBeDisabled();
    expect(sub).toHaveValue("");
    expect(sub).toHaveAttribute("placeholder", "不显示在 /model 菜单");
    const toggles = screen.getAllByRole("switch", { name: "声明支持 1M" });
    expect(toggles).toHaveLength(6);
    await user.click(toggles[1]);
    await user.click(toggles[5]);
    expect(onChange.mock.calls).toEqual([["opus", { use1mContext: true }], ["default", { use1mContext: true }]]);
  });
});

const storedRows = (route = "velmar"): ClaudeRoleMappingInput[] => JSON.parse(localStorage.getItem("parvo.claudeRoleMappings")!)[`claude|${route}`];
const storedExtras = () => JSON.parse(localStorage.getItem("parvo.claudeSettingsExtras")!);

async function openClaude(handlers: Record<string, Handler> = {}) {
  const bridge = installBridge({ get_tool_runtime_state: () => runtimeState([tool("claude", { name: "Claude Code" })]), ...handlers });
  await renderSettled(
    <ToolsProvider>
      <AppShell />
    </ToolsProvider>,
  );
  await waitFor(() => expect(document.querySelector('[data-tool="claude"]')).not.toBeNull());
  await user.click(document.querySelector('[data-tool="claude"]') as HTMLElement);
  await screen.findByTestId("claude-roles");
  return bridge;
}

describe("role editor in the configuration dialog", () => {
  it("a typed model renames its role, but not the subagent", async () => {
    await openClaude();
    const sonnet = screen.getByRole("textbox", { name: "sonnet 实际请求模型" });
    await user.clear(sonnet);
    await user.type(sonnet, "glm-5");
    expect(screen.getByRole("textbox", { name: "sonnet 显示名称" })).toHaveValue("glm-5");
    const sub = screen.getByRole("textbox", { name: "subagent 实际请求模型" });
    await user.clear(sub);
    await user.type(sub, "kimi-k2");
    const subRow = storedRows().find((r) => r.role === "subagent")!;
    expect(subRow).toMatchObject({ model: "kimi-k2", displayName: "Subagent" });
  });

  it("fill copies the first filled grid model to all six rows; the subagent keeps its name", async () => {
    await openClaude();
    await user.clear(screen.getByRole("textbox", { name: "sonnet 实际请求模型" }));
    const opus = screen.getByRole("textbox", { name: "opus 实际请求模型" });
    await user.clear(opus);
    await user.type(opus, "deepseek-v4-pro");
    await user.click(screen.getByRole("button", { name: "一键设置" }));
    const r = storedRows();
    expect(r.map((x) => x.model)).toEqual(Array(6).fill("deepseek-v4-pro"));
    expect(r.map((x) => x.displayName)).toEqual([...Array(5).fill("deepseek-v4-pro"), "Subagent"]);
    expect(screen.getByRole("textbox", { name: "默认兜底模型" })).toHaveValue("deepseek-v4-pro");
  });

  it("passes the user agent and the switches up at once", async () => {
    await openClaude();
    await user.type(screen.getByRole("textbox", { name: "自定义 User Agent" }), "my-agent/1");
    await user.click(screen.getByRole("checkbox", { name: "最大强度思考" }));
    expect(storedExtras()).toMatchObject({ userAgent: "my-agent/1", alwaysThinking: true, teammates: false });
    expect(screen.getByRole("checkbox", { name: "最大强度思考" })).toHaveAttribute("aria-checked", "true");
  });

  it("saving the common configuration switches it on; cancelling keeps the old text", async () => {
    await openClaude();
    await user.click(screen.getByRole("button", { name: "编辑通用配置" }));
    const box = screen.getByRole("textbox", { name: "通用配置" });
    expect(box).toHaveValue("{\n  \n}");
    await user.clear(box);
    fireEvent.change(box, { target: { value: '{"a":1}' } });
    await user.click(screen.getByRole("button", { name: "保存" }));
    expect(storedExtras()).toMatchObject({ commonConfig: '{"a":1}', applyCommon: true });
    expect(screen.queryByRole("textbox", { name: "通用配置" })).toBeNull();

    await user.click(screen.getByRole("checkbox", { name: "应用通用配置" }));
    await user.click(screen.getByRole("button", { name: "编辑通用配置" }));
    expect(screen.getByRole("textbox", { name: "通用配置" })).toHaveValue('{"a":1}');
    fireEvent.change(screen.getByRole("textbox", { name: "通用配置" }), { target: { value: "changed" } });
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "取消" }));
    expect(storedExtras()).toMatchObject({ commonConfig: '{"a":1}', applyCommon: false });
  });

  it("shows {} before any settings are read", async () => {
    await openClaude();
    expect(screen.getByTestId("settings-view").textContent).toBe("{}");
  });

  it("masks a key that arrives in clear and switches between indented and compact", async () => {
    const masked = { env: { ANTHROPIC_AUTH_TOKEN: "sk-ant-0123456789wxyz" }, model: "opusplan" };
    await openClaude({ get_claude_roles: () => ({ roles: [], fromFile: true, userAgent: "", maskedSettings: masked }) });
    const view = screen.getByTestId("settings-view");
    await waitFor(() => expect(view.textContent).toContain("sk-ant…wxyz"));
    expect(view.textContent).toBe(JSON.stringify({ env: { ANTHROPIC_AUTH_TOKEN: "sk-ant…wxyz" }, model: "opusplan" }, null, 2));
    await user.click(screen.getByRole("button", { name: "格式化" }));
    expect(view.textContent).toBe('{"env":{"ANTHROPIC_AUTH_TOKEN":"sk-ant…wxyz"},"model":"opusplan"}');
  });

  it("asks for a key before fetching models", async () => {
    await openClaude();
    await user.click(screen.getByRole("button", { name: "获取模型列表" }));
    expect(await screen.findByText("请先填写密钥")).toBeInTheDocument();
  });
});
