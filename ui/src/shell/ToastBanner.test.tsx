import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ToastBanner } from "./ToastBanner";

describe("toast banner", () => {
  it("draws the ✅ of a message with the page's own icon, keeping the words", () => {
    render(<ToastBanner toast={{ kind: "ok", msg: "✅ Codex CLI 已安装" }} />);
    const banner = screen.getByRole("status");
    expect(banner.textContent).toBe(" Codex CLI 已安装");
    expect(screen.getByRole("img", { name: "✅" }).tagName.toLowerCase()).toBe("svg");
  });

  it("shows a message without the mark as it is", () => {
    render(<ToastBanner toast={{ kind: "err", msg: "启动安装失败：x" }} />);
    expect(screen.getByRole("status").textContent).toBe("启动安装失败：x");
    expect(screen.queryByRole("img")).toBeNull();
  });
});
