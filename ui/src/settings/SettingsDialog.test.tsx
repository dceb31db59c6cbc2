import "../test/browserApis";
import { act, screen, waitFor, within } from "@testing-library/react";
import { user } from "../test/user";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../shell/App";
import { fail, installBridge, type Handler } from "../test/bridgeStub";
import { renderSettled } from "../test/renderProvider";
import type { UpdateInfo } from "../state/types";

const info = (over: Partial<UpdateInfo> = {}): UpdateInfo => ({
  current: "0.1.70", latest: "0.1.71", hasUpdate: true, notes: "修复若干问题\n更快的检测", url: "https://dl.example/parvo-0.1.71.exe", size: 52428800, ...over,
});

async function renderApp(handlers: Record<string, Handler> = {}) {
  const bridge = installBridge(handlers);
  await renderSettled(<App />);
  return bridge;
}

const openSettings = () => user.click(within(screen.getByTestId("titlebar")).getByRole("button", { name: "设置" }));
const dialog = () => within(screen.getByRole("dialog", { name: "设置" }));

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
});

describe("settings dialog", () => {
  it("shows the applied theme and switches the page and the stored choice at once", async () => {
    localStorage.setItem("parvo.theme", "dark");
    await renderApp();
    await openSettings();
    expect(dialog().getByRole("radio", { name: "深色" })).toHaveAttribute("aria-checked", "true");
    await user.click(dialog().getByRole("radio", { name: "浅色" }));
    expect(document.documentElement.dataset.theme).toBe("light");
    expect(localStorage.getItem("parvo.theme")).toBe("light");
    expect(dialog().getByRole("radio", { name: "浅色" })).toHaveAttribute("aria-checked", "true");
  });

  it("changes the theme even when storage refuses the write", async () => {
    await renderApp();
    await openSettings();
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    try {
      await user.click(dialog().getByRole("radio", { name: "深色" }));
      expect(document.documentElement.dataset.theme).toBe("dark");
    } finally {
      setItem.mockRestore();
    }
  });

  it.each([
    ["no newer version", () => info({ hasUpdate: false, latest: "0.1.70" }), "已是最新版本（v0.1.70）"],
    ["a failed check", () => fail("检查更新失败: 连接超时"), "检查更新失败: 连接超时"],
  ])("reports %s as a message without an update box", async (_, reply, text) => {
    await renderApp({ check_app_update: reply });
    await openSettings();
    await user.click(dialog().getByRole("button", { name: "检测更新" }));
    expect(await dialog().findByText(text)).toBeInTheDocument();
    expect(screen.queryByTestId("update-box")).toBeNull();
    expect(screen.queryByRole("status")).toBeNull(); // never a toast
  });

  it("shows a newer version with its notes, and only the headline when the notes are empty", async () => {
    const bridge = await renderApp({ check_app_update: () => info() });
    await openSettings();
    await user.click(dialog().getByRole("button", { name: "检测更新" }));
    const box = within(await screen.findByTestId("update-box"));
    expect(box.getByText("发现新版本 v0.1.71（当前 v0.1.70）")).toBeInTheDocument();
    expect(box.getByText(/修复若干问题/).textContent).toBe("修复若干问题\n更快的检测");

    bridge.handlers.check_app_update = () => info({ notes: "" });
    await user.click(dialog().getByRole("button", { name: "检测更新" }));
    await waitFor(() => expect(screen.getByTestId("update-box").children).toHaveLength(2));
    expect(within(screen.getByTestId("update-box")).getByRole("button", { name: "立即更新" })).toBeInTheDocument();
  });

  it("starts one check for a double click and shows the spinner text meanwhile", async () => {
    let release: (v: unknown) => void = () => {};
    const bridge = await renderApp({ check_app_update: () => new Promise((r) => (release = r)) });
    await openSettings();
    await user.dblClick(dialog().getByRole("button", { name: "检测更新" }));
    expect(dialog().getByRole("button", { name: "正在检测…" })).toBeDisabled();
    expect(bridge.callsOf("check_app_update")).toHaveLength(1);
    await act(async () => release(info({ hasUpdate: false })));
    expect(dialog().getByRole("button", { name: "检测更新" })).toBeEnabled();
  });

  it("starts the update with the reply's values; a failure keeps the box, a success removes it", async () => {
    const bridge = await renderApp({ check_app_update: () => info(), run_app_update: () => fail("安装包地址不受信任") });
    await openSettings();
    await user.click(dialog().getByRole("button", { name: "检测更新" }));
    await user.click(await dialog().findByRole("button", { name: "立即更新" }));
    expect(await dialog().findByText("启动更新失败：安装包地址不受信任")).toBeInTheDocument();
    expect(screen.getByTestId("update-box")).toBeInTheDocument();

    bridge.handlers.run_app_update = () => true;
    await user.click(dialog().getByRole("button", { name: "立即更新" }));
    expect(await dialog().findByText("下载窗口已打开，下载完成后会自动关闭 Parvo 并打开安装向导，按提示装完即可。")).toBeInTheDocument();
    expect(screen.queryByTestId("update-box")).toBeNull();
    expect(bridge.callsOf("run_app_update")).toEqual([
      { version: "0.1.71", url: "https://dl.example/parvo-0.1.71.exe", size: 52428800 },
      { version: "0.1.71", url: "https://dl.example/parvo-0.1.71.exe", size: 52428800 },
    ]);
  });

  it("closing and reopening clears the result; a check finished while closed is not shown", async () => {
    let release: (v: unknown) => void = () => {};
    const bridge = await renderApp({ check_app_update: () => info({ hasUpdate: false }) });
    await openSettings();
    await user.click(dialog().getByRole("button", { name: "检测更新" }));
    await dialog().findByText("已是最新版本（v0.1.70）");
    await user.click(dialog().getByRole("button", { name: "关闭设置" }));
    expect(screen.queryByRole("dialog", { name: "设置" })).toBeNull();
    await openSettings();
    expect(dialog().queryByText("已是最新版本（v0.1.70）")).toBeNull();

    bridge.handlers.check_app_update = () => new Promise((r) => (release = r));
    await user.click(dialog().getByRole("button", { name: "检测更新" }));
    await user.click(screen.getByTestId("settings-backdrop"));
    await act(async () => release(info()));
    await openSettings();
    expect(screen.queryByTestId("update-box")).toBeNull();
  });

  it("shows a reply that arrives while it is open again", async () => {
    let release: (v: unknown) => void = () => {};
    await renderApp({ check_app_update: () => new Promise((r) => (release = r)) });
    await openSettings();
    await user.click(dialog().getByRole("button", { name: "检测更新" }));
    await user.click(dialog().getByRole("button", { name: "关闭设置" }));
    await openSettings();
    await act(async () => release(info()));
    expect(await screen.findByTestId("update-box")).toBeInTheDocument();
  });
});
