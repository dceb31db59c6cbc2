// The window layer's click script (src/host/link_click.js), as injected into
// every page load: which clicks go to the system's default handler.
import { readFileSync } from "node:fs";
import { URL as NodeURL, fileURLToPath } from "node:url";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const script = readFileSync(fileURLToPath(new NodeURL("../../src/host/link_click.js", import.meta.url)), "utf8");
const invoke = vi.fn((_cmd: string, _args: Record<string, unknown>) => Promise.resolve(null));
let preventedByScript = false;

beforeAll(() => {
  (window as unknown as { __PARVO__: unknown }).__PARVO__ = { invoke, listen: () => () => {} };
  new Function(script)();
  // Runs after the script's document listener: notes its decision and keeps
  // jsdom from trying to navigate.
  window.addEventListener("click", (e) => {
    preventedByScript = e.defaultPrevented;
    e.preventDefault();
  });
});

beforeEach(() => {
  invoke.mockClear();
  preventedByScript = false;
  document.body.innerHTML = "";
});

interface Case {
  name: string;
  href: string | null;
  target?: string;
  button?: number;
  mods?: Partial<Record<"ctrlKey" | "shiftKey" | "altKey" | "metaKey", boolean>>;
  opened: boolean;
}

const cases: Case[] = [
  { name: "_blank https", href: "https://example.com/docs", target: "_blank", opened: true },
  { name: "_blank https, middle button", href: "https://example.com/", target: "_blank", button: 1, opened: false },
  { name: "_blank https, Alt held", href: "https://example.com/", target: "_blank", mods: { altKey: true }, opened: false },
  { name: "_blank https, Meta held", href: "https://example.com/", target: "_blank", mods: { metaKey: true }, opened: false },
  { name: "plain http link", href: "http://example.com/", opened: false },
  { name: "Ctrl-click mailto", href: "mailto:someone@example.com", mods: { ctrlKey: true }, opened: true },
  { name: "Shift-click https", href: "https://example.com/", mods: { shiftKey: true }, opened: true },
  { name: "_blank tel", href: "tel:+8610123456", target: "_blank", opened: true },
  { name: "_BLANK in capitals", href: "https://example.com/", target: "_BLANK", opened: true },
  { name: "_blank file", href: "file:///etc/passwd", target: "_blank", opened: false },
  { name: "_blank javascript", href: "javascript:void(0)", target: "_blank", opened: false },
  { name: "_blank ftp", href: "ftp://example.com/", target: "_blank", opened: false },
  { name: "named target, no modifier", href: "https://example.com/", target: "help", opened: false },
  { name: "anchor without href", href: null, target: "_blank", opened: false },
];

describe("link click script", () => {
  it.each(cases)("$name", ({ href, target, button = 0, mods = {}, opened }) => {
    const a = document.createElement("a");
    if (href !== null) a.setAttribute("href", href);
    if (target) a.target = target;
    a.textContent = "link";
    document.body.append(a);
    a.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, button, ...mods }));
    expect(preventedByScript).toBe(opened);
    if (opened) {
      expect(invoke).toHaveBeenCalledExactlyOnceWith("plugin:opener|open_url", { url: a.href });
    } else {
      expect(invoke).not.toHaveBeenCalled();
    }
  });

  it("acts for the nearest anchor around the clicked element", () => {
    const inner = document.createElement("a");
    inner.href = "https://inner.example/";
    inner.target = "_blank";
    const outer = document.createElement("a");
    outer.href = "https://outer.example/";
    outer.target = "_blank";
    const span = document.createElement("span");
    inner.append(span);
    outer.append(inner);
    document.body.replaceChildren(outer);
    span.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
    expect(invoke).toHaveBeenCalledExactlyOnceWith("plugin:opener|open_url", { url: "https://inner.example/" });
  });

  it("leaves a click that the page already cancelled alone", () => {
    const a = document.createElement("a");
    a.href = "https://example.com/";
    a.target = "_blank";
    a.addEventListener("click", (e) => e.preventDefault());
    document.body.append(a);
    a.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
    expect(invoke).not.toHaveBeenCalled();
  });
});
