import type { ToolRecord } from "../state/types";

export type CardState = "missing" | "broken" | "configured" | "installed";

export function cardState(t: ToolRecord): CardState {
  if (!t.installed) return "missing";
  if (t.broken) return "broken";
  return t.configured ? "configured" : "installed";
}

/** The grid's tools: tab and search filter, then installed and configured first. */
export function visibleTools(tools: ToolRecord[], tab: string, query: string): ToolRecord[] {
  const q = query.trim().toLowerCase();
  const kept = tools.filter(
    (t) => (tab === "all" || t.category === tab) && (q === "" || t.name.toLowerCase().includes(q) || t.id.toLowerCase().includes(q)),
  );
  const rank = (t: ToolRecord) => (t.installed ? 0 : 2) + (t.configured ? 0 : 1);
  return kept.map((t, i) => ({ t, i })).sort((a, b) => rank(a.t) - rank(b.t) || a.i - b.i).map(({ t }) => t);
}

export function counterText(tools: ToolRecord[]): string {
  return `已接入 ${tools.filter((t) => t.configured).length} · 共 ${tools.length}`;
}
