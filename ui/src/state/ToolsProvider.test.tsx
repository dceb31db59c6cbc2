import "../test/browserApis";
import { act, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultRelayEndpoints, relayProviders } from "../catalog/relays";
import { resetKeyCache } from "../storage/secureKeys";
import { fail, installBridge, runtimeState, tool } from "../test/bridgeStub";
import { flush, renderProvider } from "../test/renderProvider";

const [v1, v2] = relayProviders[0].endpoints;
const korvel = relayProviders[1].endpoints[0];

beforeEach(() => {
  localStorage.clear();
  resetKeyCache();
  indexedDB.deleteDatabase("parvo-secrets");
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function started(tools = [tool("codex"), tool("claude"), tool("claudedesktop"), tool("cursor", { noModelConfig: true })], endpoints?: string[]) {
  const bridge = installBridge({ get_tool_runtime_state: () => runtimeState(tools, endpoints) });
  const p = renderProvider();
  await waitFor(() => expect(p.get().tools.length).toBe(tools.length));
  return { bridge, p };
}

describe("start and refresh", () => {
  it("merges versions into the tool list and reports a failed read", async () => {
    const bridge = installBridge({
      get_tool_runtime_state: () => runtimeState([tool("codex"), tool("gemini")]),
      get_tool_versions: () => [{ id: "codex", version: "1.2.3", broken: true }],
    });
    const p = renderProvider();
    await waitFor(() => expect(p.get().tools[0].version).toBe("1.2.3"));
    expect(p.get().tools.map((t) => [t.id, t.broken])).toEqual([["codex", true], ["gemini", false]]);

    bridge.handlers.get_tool_runtime_state = () => fail("扫描失败: boom");
    await p.run((v) => v.refresh());
    expect(p.get().toast).toEqual({ kind: "err", msg: "读取工具状态失败：扫描失败: boom" });
    expect(p.get().tools).toHaveLength(2);
    expect(p.get().isScanning).toBe(false);
  });

  it("shows only the later of two quick refreshes", async () => {
    const { bridge, p } = await started();
    const replies: ((v: unknown) => void)[] = [];
    bridge.handlers.get_tool_runtime_state = () => new Promise((r) => replies.push(r));
    bridge.handlers.get_tool_versions = () => [{ id: "new", version: "2.0", broken: false }];
    let first!: Promise<void>, second!: Promise<void>;
    act(() => {
      first = p.get().refresh();
      second = p.get().refresh();
    });
    await act(async () => {
      replies[1](runtimeState([tool("new")]));
      await second;
      replies[0](runtimeState([tool("old")]));
      await first;
    });
    expect(p.get().tools.map((t) => [t.id, t.version])).toEqual([["new", "2.0"]]);
  });
});

describe("route, endpoint and key", () => {
  it.each([
    ["official kept for a tool with an official route", "codex", "official", undefined, "official"],
    ["official without an official route reads as velmar", "opencode", "official", undefined, "velmar"],
    ["korvel while the backend lists it", "opencode", "korvel", undefined, "korvel"],
    ["korvel without its endpoint reads as velmar", "opencode", "korvel", [v1, v2], "velmar"],
  ])("%s", async (_, id, stored, endpoints, expected) => {
    localStorage.setItem("parvo.accessRoute", JSON.stringify({ [id]: stored }));
    const { p } = await started([tool(id)], endpoints);
    await p.run((v) => v.selectTool(id));
    expect(p.get().accessRoute).toBe(expected);
    expect(JSON.parse(localStorage.getItem("parvo.accessRoute")!)[id]).toBe(stored);
  });

  it("uses the relay override as the only first-relay endpoint, whatever was chosen", async () => {
    localStorage.setItem("parvo.relayEndpoint", v2);
    const override = "https://mine.example/v1";
    const { p } = await started([tool("codex")], [override, korvel]);
    await p.run((v) => v.selectTool("codex"));
    expect(p.get().relayBaseUrl).toBe(override);
    await p.run((v) => v.setRelayBaseUrl("https://typed.example/v1"));
    expect(p.get().relayBaseUrl).toBe(override);
    expect(localStorage.getItem("parvo.relayEndpoint")).toBe("https://typed.example/v1");
  });

  it("reads a JSON-quoted stored endpoint as no match", async () => {
    localStorage.setItem("parvo.relayEndpoint", JSON.stringify(v2));
    const { p } = await started();
    await p.run((v) => v.selectTool("codex"));
    expect(p.get().relayBaseUrl).toBe(v1);
  });

  it("restores routes, keys and endpoint after a restart and never stores keys in clear", async () => {
    const first = await started();
    await first.p.run((v) => v.selectTool("codex"));
    await first.p.run((v) => v.setRelayBaseUrl(v2));
    for (const ch of "sk-relay-77") await first.p.run((v) => v.setApiKey(v.apiKey + ch));
    await first.p.run((v) => v.setAccessRoute("official"));
    await first.p.run((v) => v.setApiKey("sk-official-99"));
    await first.p.run((v) => v.setSelectedModel("gpt-5.4"));
    await waitFor(() => expect(localStorage.getItem("parvo.officialKeys")).not.toBeNull());
    await flush(20);
    const dump = JSON.stringify({ ...localStorage });
    expect(dump).not.toContain("sk-relay-77");
    expect(dump).not.toContain("sk-official-99");
    first.p.view.unmount();

    resetKeyCache();
    const second = await started();
    await second.p.run((v) => v.selectTool("codex"));
    await waitFor(() => expect(second.p.get().apiKey).toBe("sk-official-99"));
    expect(second.p.get().accessRoute).toBe("official");
    expect(second.p.get().selectedModel).toBe("gpt-5.5"); // chosen models are not stored
    await second.p.run((v) => v.setAccessRoute("velmar"));
    expect(second.p.get().apiKey).toBe("sk-relay-77");
    expect(second.p.get().relayBaseUrl).toBe(v2);
  });

  it("keeps an unreadable key map from hiding the other stored choices", async () => {
    localStorage.setItem("parvo.relayKeys", "pv1:garbage");
    localStorage.setItem("parvo.accessRoute", JSON.stringify({ codex: "official" }));
    localStorage.setItem("parvo.claudeSettingsExtras", JSON.stringify({ teammates: true }));
    const { p } = await started();
    await p.run((v) => v.selectTool("codex"));
    expect(p.get().accessRoute).toBe("official");
    expect(p.get().claudeExtras.teammates).toBe(true);
  });
});

describe("models", () => {
  it("preselects the backend's model on velmar only when it is in the static list; an emptied field stays empty", async () => {
    const { p } = await started([tool("codex", { currentModel: "gpt-5.4" }), tool("gemini", { currentModel: "odd-model" })]);
    await p.run((v) => v.selectTool("codex"));
    await p.run((v) => v.setApiKey("k"));
    expect(p.get().selectedModel).toBe("gpt-5.4");
    await p.run((v) => v.setSelectedModel(""));
    expect(p.get().selectedModel).toBe("");
    await p.run((v) => v.apply());
    expect(p.get().toast?.msg).toBe("请先选择模型");
    await p.run((v) => v.selectTool("gemini"));
    expect(p.get().selectedModel).toBe("gemini-3.5-flash");
  });
});

describe("apply", () => {
  it.each([
    ["no key", "", "gpt-5.5", "请先填写密钥"],
    ["blank key", "   ", "gpt-5.5", "请先填写密钥"],
  ])("refuses with %s before sending anything", async (_, key, model, msg) => {
    const { bridge, p } = await started();
    await p.run((v) => v.selectTool("codex"));
    await p.run((v) => v.setApiKey(key));
    await p.run((v) => v.setSelectedModel(model));
    await p.run((v) => v.apply());
    expect(p.get().toast).toEqual({ kind: "err", msg });
    expect(bridge.callsOf("apply_tool_profile")).toHaveLength(0);
  });

  it("writes the tool profile, toasts the route and refreshes; a failure shows the backend's text", async () => {
    const { bridge, p } = await started();
    bridge.handlers.apply_tool_profile = () => true;
    await p.run((v) => v.selectTool("codex"));
    await p.run((v) => v.setApiKey("  sk-1  "));
    const before = bridge.callsOf("get_tool_runtime_state").length;
    await p.run((v) => v.apply());
    expect(bridge.callsOf("apply_tool_profile")).toEqual([{ toolId: "codex", key: "sk-1", model: "gpt-5.5", route: "relay", relayBase: v1 }]);
    expect(p.get().toast).toEqual({ kind: "ok", msg: "已写入Velmar中转配置" });
    await waitFor(() => expect(bridge.callsOf("get_tool_runtime_state").length).toBe(before + 1));

    bridge.handlers.apply_tool_profile = () => fail("写入失败: 磁盘已满");
    await p.run((v) => v.setAccessRoute("official"));
    await p.run((v) => v.setApiKey("sk-off"));
    await p.run((v) => v.apply());
    expect(bridge.callsOf("apply_tool_profile")[1]).toMatchObject({ route: "official", relayBase: v1 });
    expect(p.get().toast).toEqual({ kind: "err", msg: "写入失败：写入失败: 磁盘已满" });
    expect(p.get().applying).toBe(false);
  });

  it("sends the offered models for the Claude desktop app", async () => {
    const { bridge, p } = await started();
    bridge.handlers.apply_tool_profile = () => true;
    await p.run((v) => v.selectTool("claudedesktop"));
    await p.run((v) => v.setApiKey("k"));
    await p.run((v) => v.apply());
    expect(bridge.callsOf("apply_tool_profile")[0].models).toEqual(p.get().activeModelChoices);
  });

  it("checks Claude Code's role rows and sends the whole profile", async () => {
    const { bridge, p } = await started();
    bridge.handlers.apply_claude_profile = () => true;
    await p.run((v) => v.selectTool("claude"));
    await p.run((v) => v.setApiKey("k"));
    await p.run((v) => v.setClaudeRole("haiku", { model: "" }));
    expect(p.get().claudeRoles.find((r) => r.role === "haiku")).toMatchObject({ model: "", displayName: "" });
    await p.run((v) => v.apply());
    expect(p.get().toast?.msg).toBe("请填写haiku模型");
    await p.run((v) => v.setClaudeRole("haiku", { model: "h-1" }));
    await p.run((v) => v.setClaudeRole("default", { model: " " }));
    await p.run((v) => v.apply());
    expect(p.get().toast?.msg).toBe("中转线路请填写默认兜底模型");
    await p.run((v) => v.fillClaudeRoles(" m-all "));
    await p.run((v) => v.apply());
    const [sent] = bridge.callsOf("apply_claude_profile");
    expect(sent.route).toBe("relay");
    expect((sent.roles as { role: string; model: string; displayName: string }[]).map((r) => [r.role, r.model, r.displayName])).toEqual([
      ["default", "m-all", "m-all"], ["sonnet", "m-all", "m-all"], ["opus", "m-all", "m-all"],
      ["fable", "m-all", "m-all"], ["haiku", "m-all", "m-all"], ["subagent", "m-all", "Subagent"],
    ]);
    expect(Object.keys(sent.extras as object)).toHaveLength(8);
    expect(p.get().toast?.msg).toBe("已写入Velmar中转配置");
    expect(JSON.parse(localStorage.getItem("parvo.claudeRoleMappings")!)["claude|velmar"][0].model).toBe("m-all");
  });

  it("takes the role rows and switches read back from the settings file", async () => {
    const { bridge, p } = await started();
    bridge.handlers.get_claude_roles = () => ({
      roles: [{ role: "opus", displayName: "Big", model: "opus-x", use1mContext: true }],
      fromFile: true, hideAiAttribution: true, teammates: false, toolSearch: true, alwaysThinking: false, disableAutoUpdater: false,
      userAgent: "ua/1", maskedSettings: { env: { ANTHROPIC_AUTH_TOKEN: "sk-***" } },
    });
    await p.run((v) => v.selectTool("claude"));
    await p.run((v) => v.setClaudeExtras({ applyCommon: true, commonConfig: "{}" }));
    await p.run((v) => v.loadClaudeRolesFromConfig());
    expect(p.get().claudeRoles[2]).toEqual({ role: "opus", displayName: "Big", model: "opus-x", use1mContext: true });
    expect(p.get().claudeExtras).toMatchObject({ hideAiAttribution: true, toolSearch: true, userAgent: "ua/1", applyCommon: true, commonConfig: "{}" });
    expect(p.get().claudeMaskedSettings).toEqual({ env: { ANTHROPIC_AUTH_TOKEN: "sk-***" } });
  });
});

describe("launch", () => {
  it("writes and launches, launches without writing when incomplete, and reports failures", async () => {
    const { bridge, p } = await started();
    bridge.handlers.apply_tool_profile = () => true;
    bridge.handlers.launch_tool = () => true;
    await p.run((v) => v.selectTool("codex"));
    await p.run((v) => v.setApiKey("k"));
    await p.run((v) => v.setSelectedModel(" gpt-5.4 "));
    await p.run((v) => v.handleLaunch());
    expect(bridge.callsOf("apply_tool_profile")[0].model).toBe("gpt-5.4");
    expect(p.get().toast?.msg).toBe("已写入配置并启动");

    await p.run((v) => v.setSelectedModel(""));
    await p.run((v) => v.handleLaunch());
    expect(bridge.callsOf("apply_tool_profile")).toHaveLength(1);
    expect(p.get().toast?.msg).toBe("已启动");

    await p.run((v) => v.selectTool("cursor"));
    bridge.handlers.launch_tool = () => fail("启动失败: 找不到程序");
    await p.run((v) => v.handleLaunch());
    expect(p.get().toast).toEqual({ kind: "err", msg: "操作失败：启动失败: 找不到程序" });
    expect(bridge.callsOf("launch_tool").map((a) => a.toolId)).toEqual(["codex", "codex", "cursor"]);
    expect(p.get().launching).toBe(false);
  });

  it("launches nothing when the write fails", async () => {
    const { bridge, p } = await started();
    bridge.handlers.apply_tool_profile = () => fail("坏了");
    bridge.handlers.launch_tool = () => true;
    await p.run((v) => v.selectTool("codex"));
    await p.run((v) => v.setApiKey("k"));
    await p.run((v) => v.handleLaunch());
    expect(bridge.callsOf("launch_tool")).toHaveLength(0);
    expect(p.get().toast?.msg).toBe("操作失败：坏了");
  });
});

describe("key test", () => {
  it("switches to the endpoint that answered and says so", async () => {
    const fetchMock = vi.fn(async (url: string) => (url.startsWith(v1) ? new Response("{}", { status: 502 }) : new Response("{}", { status: 200 })));
    vi.stubGlobal("fetch", fetchMock);
    const { p } = await started();
    await p.run((v) => v.selectTool("codex"));
    await p.run((v) => v.setApiKey("k"));
    await p.run((v) => v.testConnection());
    const hosts = fetchMock.mock.calls.map((c) => String(c[0])).filter((u) => u.endsWith("/chat/completions"));
    expect(hosts).toEqual([`${v1}/chat/completions`, `${v2}/chat/completions`]);
    expect(p.get().toast?.msg).toBe(`原线路不可用，已切到 ${v2.replace("https://", "").replace("/v1", "")}，模型「gpt-5.5」可用`);
    expect(p.get().relayBaseUrl).toBe(v2);
    expect(localStorage.getItem("parvo.relayEndpoint")).toBe(v2);
  });

  it("checks the key and model first and words a failure", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify({ error: { message: "invalid key" } }), { status: 401 })));
    const { p } = await started([tool("opencode")], [v1, korvel]);
    await p.run((v) => v.selectTool("opencode"));
    await p.run((v) => v.testConnection());
    expect(p.get().toast?.msg).toBe("请先填写密钥");
    await p.run((v) => v.setApiKey("k"));
    await p.run((v) => v.setSelectedModel("  "));
    await p.run((v) => v.testConnection());
    expect(p.get().toast?.msg).toBe("请先填写模型名");
    await p.run((v) => v.setSelectedModel("glm-5"));
    await p.run((v) => v.testConnection());
    expect(p.get().toast).toEqual({ kind: "err", msg: "测试失败：中转拒绝了这个密钥，请检查密钥是否填对、是否属于这条线路（HTTP 401）：invalid key" });
  });

  it("words a relay that no line reaches in Chinese, not in the engine's words", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Load failed"))));
    const { p } = await started([tool("codex")], [v1, v2]);
    await p.run((v) => v.selectTool("codex"));
    await p.run((v) => v.setApiKey("k"));
    await p.run((v) => v.testConnection());
    const last = v2.replace("https://", "").replace("/v1", "");
    expect(p.get().toast).toEqual({ kind: "err", msg: `测试失败：所有域名线路均连接失败（线路 ${last} 无法连接）` });
  });
});

describe("a reply that is not the service's", () => {
  const host = (u: string) => u.replace("https://", "").replace("/v1", "");
  it.each([
    ["a login page", "<!doctype html><title>登录</title>"],
    ["broken JSON", '{"id":"msg_1",'],
    ["JSON that is no object", '"ok"'],
  ])("fails the key test on %s answered with 200, naming the line", async (_, body) => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response(body, { status: 200 })));
    const { p } = await started([tool("codex")], [v1]);
    await p.run((v) => v.selectTool("codex"));
    await p.run((v) => v.setApiKey("k"));
    await p.run((v) => v.testConnection());
    expect(p.get().toast).toEqual({ kind: "err", msg: `测试失败：线路 ${host(v1)} 返回的不是接口数据` });
  });

  it.each([
    ["a login page", "<html>portal</html>", "返回的不是接口数据"],
    ["an object without a data list", '{"object":"list"}', "返回的不是接口数据"],
    ["an empty list", '{"data":[]}', "没有列出模型"],
  ])("fails the model list on %s, naming the line", async (_, body, reason) => {
    // The pricing list answers the same page: nothing stands in.
    vi.stubGlobal("fetch", vi.fn(async () => new Response(body, { status: 200 })));
    const { p } = await started([tool("claude")], [v1]);
    await p.run((v) => v.selectTool("claude"));
    await p.run((v) => v.setApiKey("k"));
    let result!: Awaited<ReturnType<ReturnType<typeof p.get>["fetchModels"]>>;
    await p.run(async (v) => {
      result = await v.fetchModels();
    });
    expect(result.problem).toBe(`线路 ${host(v1)} ${reason}`);
    expect(result.catalog?.all ?? []).toEqual([]);
  });
});

const refusals = [
  [401, "中转拒绝了这个密钥，请检查密钥是否填对、是否属于这条线路（HTTP 401）"],
  [403, "这个密钥无权使用该模型或接口，请检查密钥的分组和权限（HTTP 403）"],
  [404, "线路上没有这个接口，请检查线路地址（需带 /v1）（HTTP 404）"],
  [429, "请求太频繁或额度已用完，请稍后再试或检查余额（HTTP 429）"],
  [500, "中转服务出错，请稍后再试或换一条线路（HTTP 500）"],
] as const;

describe("the key test words each common refusal in Chinese", () => {
  it.each(refusals)("%i, then the relay's own words when it gave any", async (status, reason) => {
    let body = JSON.stringify({ error: { message: "Invalid API key provided" } });
    vi.stubGlobal("fetch", vi.fn(async () => new Response(body, { status })));
    const { p } = await started([tool("codex")], [v1]);
    await p.run((v) => v.selectTool("codex"));
    await p.run((v) => v.setApiKey("k"));
    await p.run((v) => v.testConnection());
    expect(p.get().toast).toEqual({ kind: "err", msg: `测试失败：${reason}：Invalid API key provided` });
    body = "<html>error</html>";
    await p.run((v) => v.testConnection());
    expect(p.get().toast).toEqual({ kind: "err", msg: `测试失败：${reason}` });
  });
});

describe("a relay that gives no model list", () => {
  const pricing = JSON.stringify({ data: [{ model_name: "claude-opus-4-8", enable_groups: ["default"] }] });
  const host = (u: string) => u.replace("https://", "").replace("/v1", "");
  it.each([
    [401, "refused", "中转拒绝了这个密钥，请检查密钥是否填对、是否属于这条线路（HTTP 401）：Invalid API key provided"],
    [403, "refused", "这个密钥无权使用该模型或接口，请检查密钥的分组和权限（HTTP 403）：Invalid API key provided"],
    [404, "public", "线路上没有这个接口，请检查线路地址（需带 /v1）（HTTP 404）：Invalid API key provided"],
    [429, "failed", "请求太频繁或额度已用完，请稍后再试或检查余额（HTTP 429）：Invalid API key provided"],
    [500, "failed", "中转服务出错，请稍后再试或换一条线路（HTTP 500）：Invalid API key provided"],
  ] as const)("answering %i: %s, with a Chinese reason and the relay's own words", async (status, outcome, reason) => {
    const body = JSON.stringify({ error: { message: "Invalid API key provided" } });
    const fetchMock = vi.fn(async (url: string) =>
      url.endsWith("/api/pricing") ? new Response(pricing, { status: 200 }) : new Response(body, { status }),
    );
    vi.stubGlobal("fetch", fetchMock);
    const { p } = await started([tool("claude")], [v1]);
    await p.run((v) => v.selectTool("claude"));
    await p.run((v) => v.setApiKey("k"));
    fetchMock.mockClear();
    let result!: Awaited<ReturnType<ReturnType<typeof p.get>["fetchModels"]>>;
    await p.run(async (v) => {
      result = await v.fetchModels();
    });
    expect(result.problem).toBe(`线路 ${host(v1)}：${reason}`);
    const askedPricing = fetchMock.mock.calls.some(([url]) => String(url).endsWith("/api/pricing"));
    if (outcome === "public") {
      // Only a relay without a list is stood in for, and the list says whose it is.
      expect(result).toMatchObject({ source: "public", catalog: { all: ["claude-opus-4-8"] } });
    } else {
      expect(result.catalog).toBeUndefined();
      expect(askedPricing).toBe(false);
    }
  });

  it("is a refusal when any line turned the key down, though a later line is unreachable", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => (url.startsWith(v1) ? new Response("{}", { status: 401 }) : Promise.reject(new TypeError("Load failed")))),
    );
    const { p } = await started([tool("claude")], [v1, v2]);
    await p.run((v) => v.selectTool("claude"));
    await p.run((v) => v.setApiKey("k"));
    let result!: Awaited<ReturnType<ReturnType<typeof p.get>["fetchModels"]>>;
    await p.run(async (v) => {
      result = await v.fetchModels();
    });
    expect(result).toEqual({ problem: `线路 ${host(v1)}：中转拒绝了这个密钥，请检查密钥是否填对、是否属于这条线路（HTTP 401）` });
  });
});

describe("the official key", () => {
  it("never goes to a relay line, whatever action runs on the official route", async () => {
    const pricing = JSON.stringify({ data: [{ model_name: "claude-opus-4-8", enable_groups: ["default"] }] });
    const fetchMock = vi.fn(async (url: string, _init?: RequestInit) => new Response(url.endsWith("/api/pricing") ? pricing : '{"data":[{"id":"x"}]}', { status: 200 }));
    vi.stubGlobal("fetch", fetchMock);
    localStorage.setItem("parvo.accessRoute", JSON.stringify({ claude: "official", codex: "official" }));
    const { p } = await started([tool("claude"), tool("codex")], [v1, v2]);
    const sent = () => fetchMock.mock.calls.map(([url, init]) => ({ url: String(url), init: JSON.stringify(init ?? {}) }));
    for (const id of ["claude", "codex"]) {
      await p.run((v) => v.selectTool(id));
      expect(p.get().accessRoute).toBe("official");
      await p.run((v) => v.setApiKey("sk-official-secret"));
      await p.run((v) => v.testConnection());
      let found!: Awaited<ReturnType<ReturnType<typeof p.get>["fetchModels"]>>;
      await p.run(async (v) => {
        found = await v.fetchModels();
      });
      // The public pricing list, asked without any key, stands in.
      expect(found.catalog?.all).toEqual(["claude-opus-4-8"]);
    }
    expect(sent().filter((r) => r.init.includes("sk-official-secret"))).toEqual([]);
    expect(sent().map((r) => r.url).filter((u) => !u.endsWith("/api/pricing"))).toEqual([]);
  });

  it("still goes with the relay key to the relay lines on a relay route", async () => {
    const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => new Response('{"data":[{"id":"gpt-5.5"}]}', { status: 200 }));
    vi.stubGlobal("fetch", fetchMock);
    const { p } = await started([tool("claude")], [v1]);
    await p.run((v) => v.selectTool("claude"));
    await p.run((v) => v.setApiKey("sk-relay"));
    await p.run((v) => v.fetchModels());
    const models = fetchMock.mock.calls.filter(([url]) => String(url) === `${v1}/models`);
    expect(models.map(([, init]) => init?.headers)).toEqual([{ Authorization: "Bearer sk-relay" }]);
  });
});

describe("the pricing list", () => {
  it("is asked once at start, though the version merge follows the tool list", async () => {
    let answer!: (r: Response) => void;
    const fetchMock = vi.fn((_url: string) => new Promise<Response>((r) => (answer = r)));
    vi.stubGlobal("fetch", fetchMock);
    const { p } = await started();
    await waitFor(() => expect(p.get().tools.length).toBe(4));
    await flush();
    expect(fetchMock.mock.calls.map(([url]) => String(url))).toEqual([`${new URL(v1).origin}/api/pricing`]);
    await act(async () => answer(new Response('{"data":[]}', { status: 200 })));
  });
});

describe("toasts", () => {
  it("keeps an error up long enough to read, or until dismissed", async () => {
    const { p } = await started();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    await p.run((v) => v.showToast({ kind: "err", msg: "写入失败：x" }));
    await act(async () => vi.advanceTimersByTimeAsync(7999));
    expect(p.get().toast?.msg).toBe("写入失败：x");
    await act(async () => vi.advanceTimersByTimeAsync(2));
    expect(p.get().toast).toBeNull();

    const long = "操作失败：" + "很长的原因".repeat(20); // 105 characters: 15.75 s
    await p.run((v) => v.showToast({ kind: "ok", msg: long }));
    await act(async () => vi.advanceTimersByTimeAsync(15_000));
    expect(p.get().toast?.msg).toBe(long);
    await p.run((v) => v.showToast({ kind: "err", msg: "打开目录失败：y" }));
    await p.run((v) => v.dismissToast());
    expect(p.get().toast).toBeNull();
  });

  it("gives a repeated equal message its full time", async () => {
    const { p } = await started();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    await p.run((v) => v.showToast({ kind: "ok", msg: "同一条" }));
    await act(async () => vi.advanceTimersByTimeAsync(2000));
    await p.run((v) => v.showToast({ kind: "ok", msg: "同一条" }));
    await act(async () => vi.advanceTimersByTimeAsync(1500));
    expect(p.get().toast?.msg).toBe("同一条"); // the first timer has fired and left it alone
    await act(async () => vi.advanceTimersByTimeAsync(1699));
    expect(p.get().toast).not.toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(2));
    expect(p.get().toast).toBeNull();
  });
});

describe("other actions", () => {
  it("opens folders, links and tutorials", async () => {
    const { bridge, p } = await started();
    bridge.handlers.open_tool_config_folder = () => fail("目录不存在");
    bridge.handlers.open_url = () => fail("打不开");
    await p.run((v) => v.openFolder("codex"));
    expect(p.get().toast?.msg).toBe("打开目录失败：目录不存在");
    await p.run((v) => v.openWebsite("https://x.example"));
    expect(p.get().toast?.msg).toBe("打开链接失败：打不开");
    await p.run((v) => v.selectTool("cursor"));
    await p.run((v) => v.openTutorial("cursor"));
    expect([p.get().selectedTool, p.get().tutorialTarget, p.get().pendingPage]).toEqual([null, "cursor", "courses"]);
  });

  it("falls back to the built-in endpoints while the backend lists none", async () => {
    const { p } = await started([tool("codex")], []);
    expect(p.get().relayEndpoints).toEqual(defaultRelayEndpoints);
  });
});
