import "../test/browserApis";
import { act, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetKeyCache } from "../storage/secureKeys";
import { fail, installBridge, runtimeState, tool } from "../test/bridgeStub";
import { renderProvider } from "../test/renderProvider";
import { externalHarnessText } from "./useHarnessWeb";

beforeEach(() => {
  localStorage.clear();
  resetKeyCache();
});
afterEach(() => vi.useRealTimers());

async function started(handlers: Parameters<typeof installBridge>[0] = {}) {
  const bridge = installBridge({ get_tool_runtime_state: () => runtimeState([tool("codex"), tool("hermes"), tool("deepseekharness")]), ...handlers });
  const p = renderProvider();
  await waitFor(() => expect(p.get().tools).toHaveLength(3));
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
  return { bridge, p, advance };
}

describe("install watch", () => {
  it("detects the installed tool, refreshes and names it", async () => {
    let probes = 0;
    const { bridge, p, advance } = await started({
      run_tool_install_action: () => true,
      is_tool_installed: () => ++probes >= 3 || fail("检测失败: x"),
    });
    await p.run((v) => v.install("codex"));
    expect(p.get().toast?.msg).toBe("安装窗口已打开，装好后会自动识别，无需手动点刷新");
    expect(p.get().installing).toBe("codex");
    await advance(4499);
    expect(bridge.callsOf("is_tool_installed")).toHaveLength(0);
    const refreshes = bridge.callsOf("get_tool_runtime_state").length;
    await advance(1 + 4500 * 2);
    expect(bridge.callsOf("is_tool_installed")).toEqual([{ toolId: "codex" }, { toolId: "codex" }, { toolId: "codex" }]);
    expect(bridge.callsOf("get_tool_runtime_state").length).toBe(refreshes + 1);
    expect(p.get().toast?.msg).toBe("✅ Codex CLI 已安装");
    expect(p.get().installing).toBeNull();
  });

  it("gives up after ten minutes and lets the next install start", async () => {
    const { bridge, p, advance } = await started({ run_tool_install_action: () => true, is_tool_installed: () => false });
    await p.run((v) => v.install("codex"));
    await advance(600_000);
    expect(p.get().installing).toBe("codex");
    await advance(4500);
    expect(p.get().toast).toEqual({ kind: "err", msg: "没自动检测到；若安装窗口显示成功，请点右上角「刷新」或重启 Parvo 再看" });
    expect(p.get().installing).toBeNull();
    const probes = bridge.callsOf("is_tool_installed").length;
    await advance(20_000);
    expect(bridge.callsOf("is_tool_installed")).toHaveLength(probes);
    await p.run((v) => v.install("hermes"));
    expect(bridge.callsOf("run_tool_install_action").map((a) => a.toolId)).toEqual(["codex", "hermes"]);
  });

  it("ignores a second install while one is watched", async () => {
    const { bridge, p, advance } = await started({ run_tool_install_action: () => true, is_tool_installed: () => false });
    await p.run((v) => v.install("codex"));
    await p.run((v) => v.install("hermes"));
    await p.run((v) => v.repairTool("hermes"));
    expect(bridge.callsOf("run_tool_install_action")).toEqual([{ toolId: "codex" }]);
    expect(bridge.callsOf("run_tool_repair_action")).toEqual([]);
    await advance(4500);
    expect(bridge.callsOf("is_tool_installed")).toEqual([{ toolId: "codex" }]);
  });

  it("repairs with the health probe and reports a script that fails to start", async () => {
    const { bridge, p, advance } = await started({ run_tool_repair_action: () => true, is_tool_healthy: () => true });
    await p.run((v) => v.repairTool("codex"));
    await advance(4500);
    expect(bridge.callsOf("is_tool_healthy")).toEqual([{ toolId: "codex" }]);
    expect(p.get().toast?.msg).toBe("✅ Codex CLI 修复完成");
    bridge.handlers.run_tool_install_action = () => fail("写入脚本失败: 拒绝访问");
    await p.run((v) => v.install("hermes"));
    expect(p.get().toast).toEqual({ kind: "err", msg: "启动安装失败：写入脚本失败: 拒绝访问" });
    expect(p.get().installing).toBeNull();
  });

  it("cancels the pending probe when the provider goes away", async () => {
    const { bridge, p, advance } = await started({ run_tool_install_action: () => true, is_tool_installed: () => false });
    await p.run((v) => v.install("codex"));
    p.view.unmount();
    await advance(10_000);
    expect(bridge.callsOf("is_tool_installed")).toHaveLength(0);
  });
});

const status = (state: string, managedByParvo = true) => ({ state, url: "http://127.0.0.1:3080", pid: 7, managedByParvo, error: null });

describe("harness web", () => {
  const notUp = "Harness Web 没有启动起来，请查看 dsh web 窗口里的提示后重试";
  async function harness(handlers: Parameters<typeof installBridge>[0]) {
    const s = await started({ apply_tool_profile: () => true, open_url: () => true, get_harness_web_status: () => status("stopped"), ...handlers });
    await s.p.run((v) => v.selectTool("deepseekharness"));
    await s.p.run((v) => v.setApiKey(" hk "));
    return s;
  }

  it("refuses to start without a key", async () => {
    const { bridge, p } = await harness({});
    await p.run((v) => v.setApiKey(" "));
    await p.run((v) => v.handleLaunch());
    expect(p.get().toast?.msg).toBe("请先填写 Harness 密钥");
    expect(bridge.callsOf("start_deepseek_harness_web")).toHaveLength(0);
  });

  it("writes the configuration, starts, polls until running and opens the page", async () => {
    let reads = 0;
    const { bridge, p, advance } = await harness({
      start_deepseek_harness_web: () => status("starting"),
      get_harness_web_status: () => status(++reads >= 3 ? "running" : "starting"),
    });
    reads = -1; // the read made when the tool was selected does not count
    let done!: Promise<void>;
    act(() => void (done = p.get().handleLaunch()));
    expect(p.get().harnessWeb?.state).toBe("starting");
    expect(p.get().launching).toBe(true);
    await advance(1500 * 4);
    await act(async () => done);
    expect(bridge.callsOf("apply_tool_profile")[0]).toMatchObject({ toolId: "deepseekharness", key: "hk", model: "gpt-5.5", route: "relay" });
    expect(bridge.callsOf("start_deepseek_harness_web")).toEqual([{ key: "hk" }]);
    expect(p.get().toast?.msg).toBe("Harness Web 已启动");
    expect(bridge.callsOf("open_url")).toEqual([{ url: "http://127.0.0.1:3080" }]);
    expect(p.get().launching).toBe(false);
  });

  it.each([
    ["an unopenable page", { start_deepseek_harness_web: () => status("running"), open_url: () => fail("x") }, "err", "服务已启动，请手动打开 http://127.0.0.1:3080"],
    ["a start that fails", { start_deepseek_harness_web: () => fail("端口被占用") }, "err", "Harness Web 启动失败：端口被占用"],
    ["a stopped answer", { start_deepseek_harness_web: () => status("stopped") }, "err", notUp],
    ["a server gone while starting", { start_deepseek_harness_web: () => status("starting"), get_harness_web_status: () => status("stopped") }, "err", notUp],
    ["a server on the port that is someone else's", { start_deepseek_harness_web: () => status("running", false) }, "err", externalHarnessText],
  ])("words %s", async (_, handlers, kind, msg) => {
    const { bridge, p } = await harness(handlers);
    await p.run((v) => v.showToast({ kind: "ok", msg: "before" }));
    await p.run((v) => v.startHarnessWeb());
    expect(p.get().toast).toEqual({ kind, msg });
    // Nothing of Parvo's is up: no page is opened as if it were.
    if (msg === externalHarnessText) expect(bridge.callsOf("open_url")).toEqual([]);
    if (msg.includes("启动失败")) expect(p.get().harnessWeb).toEqual({ state: "failed", url: "http://127.0.0.1:3080", pid: null, managedByParvo: false, error: "端口被占用" });
  });

  it("ends a start that stays starting for 30 s with the still-starting toast", async () => {
    const { bridge, p, advance } = await harness({
      start_deepseek_harness_web: () => status("starting"),
    });
    bridge.handlers.get_harness_web_status = () => status("starting");
    let done!: Promise<void>;
    act(() => void (done = p.get().startHarnessWeb()));
    await advance(1500 * 20);
    await act(async () => done);
    expect(bridge.callsOf("get_harness_web_status").length).toBe(1 + 21);
    expect(p.get().toast).toEqual({ kind: "err", msg: "Harness 仍在启动中，稍后可在浏览器打开 http://127.0.0.1:3080" });
    expect(p.get().harnessWeb?.state).toBe("starting");
  });

  it("restarts with the current key, and on failure shows the re-read status or the failed state", async () => {
    const { bridge, p } = await harness({ restart_deepseek_harness_web: () => status("running") });
    await p.run((v) => v.restartHarnessWeb());
    expect(bridge.callsOf("restart_deepseek_harness_web")).toEqual([{ key: "hk" }]);
    expect(p.get().toast?.msg).toBe("Harness Web 已重启并应用当前密钥");

    bridge.handlers.restart_deepseek_harness_web = () => fail("进程无法结束");
    await p.run((v) => v.restartHarnessWeb());
    expect(p.get().toast?.msg).toBe("重启 Harness Web 失败：进程无法结束");
    expect(p.get().harnessWeb?.state).toBe("stopped");

    bridge.handlers.get_harness_web_status = () => fail("no");
    await p.run((v) => v.restartHarnessWeb());
    expect(p.get().harnessWeb).toMatchObject({ state: "failed", error: "进程无法结束" });
  });

  it.each([
    [true, "ok"],
    [false, "err"],
  ])("closes and toasts the backend's message (port released: %s)", async (portReleased, kind) => {
    const { bridge, p } = await harness({
      close_deepseek_harness_web: () => ({ closed: true, portReleased, managedByParvo: false, message: "已关闭 Harness 服务" }),
    });
    await p.run((v) => v.closeHarnessWeb(true));
    expect(bridge.callsOf("close_deepseek_harness_web")).toEqual([{ closeExternal: true }]);
    expect(p.get().toast).toEqual({ kind, msg: "已关闭 Harness 服务" });
    bridge.handlers.close_deepseek_harness_web = () => fail("拒绝访问");
    await p.run((v) => v.closeHarnessWeb(false));
    expect(p.get().toast?.msg).toBe("一键关闭 Harness 失败：拒绝访问");
    expect(p.get().launching).toBe(false);
  });
});
