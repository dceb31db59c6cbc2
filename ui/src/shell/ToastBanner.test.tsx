import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { user } from "../test/user";
import { ToastBanner } from "./ToastBanner";

describe("toast banner", () => {
  it("shows one check mark for a success that opens with ✅", () => {
    const { container } = render(<ToastBanner toast={{ kind: "ok", msg: "✅ Codex CLI 已安装" }} />);
    expect(screen.getByRole("status").textContent).toBe("Codex CLI 已安装");
    expect(container.querySelectorAll("svg")).toHaveLength(1);
  });

  it("draws a ✅ inside a message with the page's own icon, keeping the words", () => {
    render(<ToastBanner toast={{ kind: "ok", msg: "已完成 ✅ 两项" }} />);
    expect(screen.getByRole("status").textContent).toBe("已完成  两项");
    expect(screen.getByRole("img", { name: "✅" }).tagName.toLowerCase()).toBe("svg");
  });

  it("shows an error as it is, whole, with a button that dismisses it", async () => {
    const long = "测试失败：所有域名线路均连接失败（线路 127.0.0.1:18941 超过 10 秒未响应），请检查网络或换一条线路后再试";
    const onDismiss = vi.fn();
    render(<ToastBanner toast={{ kind: "err", msg: long }} onDismiss={onDismiss} />);
    expect(screen.getByRole("status").textContent).toBe(long);
    expect(screen.queryByRole("img")).toBeNull();
    await user.click(screen.getByRole("button", { name: "关闭提示" }));
    expect(onDismiss).toHaveBeenCalledOnce();
  });
});
