import { render, screen, within } from "@testing-library/react";
import { user } from "../test/user";
import { describe, expect, it, vi } from "vitest";
import type { DiagnosticIssue } from "../state/types";
import { PrecheckPanel } from "./PrecheckDialog";

const issue = (id: string, over: Partial<DiagnosticIssue> = {}): DiagnosticIssue => ({
  id, kind: "env", severity: "high", title: `标题 ${id}`, detail: `说明 ${id}`, fixable: true, fixLabel: "清除", ...over,
});

function renderPanel(issues: DiagnosticIssue[] | null, launching = false) {
  const actions = { cancelPrecheck: vi.fn(), launchAnyway: vi.fn(async () => {}), fixAndLaunch: vi.fn(async () => {}) };
  render(<PrecheckPanel issues={issues} launching={launching} {...actions} />);
  return actions;
}

describe("launch pre-check", () => {
  it.each([[null], [[]]])("is not drawn for %j", (issues) => {
    renderPanel(issues);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("lists each issue in its severity's colour, with a badge when fixable", async () => {
    const actions = renderPanel([issue("env:ANTHROPIC_BASE_URL"), issue("config:codex", { severity: "medium", fixable: false })]);
    expect(screen.getByText("发现 2 项可能导致「连不上 / 连到别处」的问题")).toBeInTheDocument();
    const high = document.querySelector('[data-issue="env:ANTHROPIC_BASE_URL"]') as HTMLElement;
    const medium = document.querySelector('[data-issue="config:codex"]') as HTMLElement;
    expect(high).toHaveClass("high");
    expect(medium).not.toHaveClass("high");
    expect(within(high).getByText("可修复")).toBeInTheDocument();
    expect(within(medium).queryByText("可修复")).toBeNull();
    await user.click(screen.getByRole("button", { name: "修复并启动" }));
    await user.click(screen.getByRole("button", { name: "仍然启动" }));
    await user.click(screen.getByTestId("precheck-backdrop"));
    expect([actions.fixAndLaunch.mock.calls.length, actions.launchAnyway.mock.calls.length, actions.cancelPrecheck.mock.calls.length]).toEqual([1, 1, 1]);
  });

  it("offers no fix when nothing is fixable", () => {
    renderPanel([issue("runtime:node", { fixable: false })]);
    expect(screen.queryByRole("button", { name: "修复并启动" })).toBeNull();
  });

  it("holds every button, the backdrop and Escape while launching", async () => {
    const actions = renderPanel([issue("env:OPENAI_API_KEY")], true);
    for (const name of ["取消", "仍然启动", "修复并启动"]) expect(screen.getByRole("button", { name })).toBeDisabled();
    await user.click(screen.getByTestId("precheck-backdrop"));
    await user.keyboard("{Escape}");
    expect(actions.cancelPrecheck).not.toHaveBeenCalled();
  });

  it("takes the focus when it opens and cancels on Escape", async () => {
    const actions = renderPanel([issue("env:OPENAI_API_KEY")]);
    expect(screen.getByRole("dialog")).toHaveFocus();
    await user.keyboard("{Escape}");
    expect(actions.cancelPrecheck).toHaveBeenCalledOnce();
  });
});
