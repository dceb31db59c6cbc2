import { describe, expect, it } from "vitest";
import { normalizeClaudeRoles, readStoredExtras, readStoredRoleMappings, defaultClaudeRoles } from "./claudeRoles";
import { defaultRelayEndpoints, hostLabel, providerOfEndpoint, relayProviders, routeLabel } from "./relays";
import { toolDefinitions } from "./tools";

describe("relay helpers", () => {
  it.each([
    ["https://api.velmar.example/v1/", "api.velmar.example"],
    ["https://api.velmar.example/v1", "api.velmar.example"],
    ["http://relay.example/openai/v2", "relay.example/openai/v2"],
    ["https://relay.example/v1/extra", "relay.example/v1/extra"],
  ])("hostLabel(%s) = %s", (url, label) => expect(hostLabel(url)).toBe(label));

  it("matches endpoints to providers exactly", () => {
    const [velmar, korvel] = relayProviders;
    expect(providerOfEndpoint(korvel.endpoints[0])).toBe("korvel");
    expect(providerOfEndpoint(`${korvel.endpoints[0]}/`)).toBe("velmar");
    expect(providerOfEndpoint("https://override.example/v1")).toBe("velmar");
    expect(defaultRelayEndpoints).toEqual([...velmar.endpoints, ...korvel.endpoints]);
  });

  it.each([
    ["official", "官方接口"],
    ["velmar", "Velmar中转"],
    ["korvel", "Korvel"],
    ["relay", "中转"],
  ])("routeLabel(%s) = %s", (id, label) => expect(routeLabel(id)).toBe(label));
});

describe("tool definitions", () => {
  it("keeps the editor invariant: website and tutorial exactly on noModelConfig rows", () => {
    expect(toolDefinitions).toHaveLength(22);
    for (const t of toolDefinitions) {
      const editor = Boolean(t.noModelConfig);
      expect(Boolean(t.website), t.id).toBe(editor);
      expect(Boolean(t.tutorial?.note), t.id).toBe(editor);
      if (editor) expect([t.defaultModel, t.modelChoices.length]).toEqual(["", 0]);
    }
    const steps = Object.fromEntries(toolDefinitions.filter((t) => t.tutorial).map((t) => [t.id, t.tutorial!.steps.length]));
    expect(steps).toEqual({ clawx: 5, qoder: 4, cursor: 5, vscode: 6, windsurf: 6, trae: 6, traecn: 6 });
  });
});

describe("Claude role rows", () => {
  it("normalises rows: later duplicate wins, bad rows fall back, only true is true", () => {
    const rows = normalizeClaudeRoles([
      { role: "opus", displayName: "A", model: "m1" },
      { role: "opus", displayName: "B", model: "m2", use1mContext: "true" },
      { role: "haiku", displayName: "H", model: 5 },
      { role: "sonnet", displayName: "S", model: "s", use1mContext: true },
      { role: "nobody", displayName: "X", model: "x" },
      "junk",
    ]);
    expect(rows.map((r) => r.role)).toEqual(["default", "sonnet", "opus", "fable", "haiku", "subagent"]);
    expect(rows[2]).toEqual({ role: "opus", displayName: "B", model: "m2", use1mContext: false });
    expect(rows[1].use1mContext).toBe(true);
    expect(rows[4]).toEqual(defaultClaudeRoles()[4]);
    expect(normalizeClaudeRoles([])).toEqual(defaultClaudeRoles());
  });

  it("drops stored role lists that are not lists and keeps the rest", () => {
    const m = readStoredRoleMappings(JSON.stringify({ "claude|velmar": [], "claude|korvel": "x", "claude|official": {} }));
    expect(Object.keys(m)).toEqual(["claude|velmar"]);
    expect(readStoredRoleMappings("{broken")).toEqual({});
    expect(readStoredRoleMappings("[1]")).toEqual({});
  });

  it("reads stored switches strictly", () => {
    expect(readStoredExtras(JSON.stringify({ teammates: true, toolSearch: "true", userAgent: 3, commonConfig: "x", applyCommon: true }))).toEqual({
      hideAiAttribution: false, teammates: true, toolSearch: false, alwaysThinking: false, disableAutoUpdater: false,
      applyCommon: true, userAgent: "", commonConfig: "x",
    });
    expect(readStoredExtras("nope").teammates).toBe(false);
  });
});
