// The values the provider derives from its state; pure so they can be tested
// without rendering.
import { defaultClaudeRoles, mappedClaudeRoles, type ClaudeRoleMappingInput, type RoleMappings } from "../catalog/claudeRoles";
import { defaultRelayEndpoints, findProvider, providerOfEndpoint, type RouteId } from "../catalog/relays";
import { findToolDefinition, type ToolDefinition } from "../catalog/tools";
import type { ModelCatalog } from "../relay/client";
import type { RuntimeState, ToolRecord } from "./types";

export type KeyMaps = Record<RouteId, Record<string, string>>;

export interface DeriveInput {
  runtime: RuntimeState | null;
  selectedTool: string | null;
  routes: Record<string, string>;
  chosenEndpoint: string | null;
  keyMaps: KeyMaps;
  chosenModels: Record<string, string>;
  catalog: ModelCatalog | null;
  roleMappings: RoleMappings;
}

export interface Derived {
  relayEndpoints: string[];
  firstRelayEndpoints: string[];
  secondRelayEndpoint: string | null;
  selectedToolStatus: ToolRecord | undefined;
  selectedDefinition: ToolDefinition | undefined;
  officialAvailable: boolean;
  accessRoute: RouteId;
  route: "official" | "relay";
  relayBaseUrl: string;
  apiKey: string;
  activeModelChoices: string[];
  selectedModel: string;
  claudeRoles: ClaudeRoleMappingInput[];
  modelKey: string;
  roleListKey: string;
}

export function toolModelFamily(toolId: string): keyof ModelCatalog {
  switch (toolId) {
    case "claude":
    case "claudedesktop":
      return "claude";
    case "codex":
    case "codexdesktop":
      return "gpt";
    case "gemini":
      return "gemini";
    case "qwencode":
      return "qwen";
    default:
      return "mix";
  }
}

function activeChoices(def: ToolDefinition | undefined, route: RouteId, catalog: ModelCatalog | null): string[] {
  if (!def) return [];
  if (route === "official" && def.official) return def.official.models;
  if (route === "korvel") return catalog && catalog.all.length > 0 ? catalog.all : def.modelChoices;
  if (catalog) {
    if (def.id === "claude") {
      if (catalog.all.length > 0) return catalog.all;
    } else {
      const list = catalog[toolModelFamily(def.id)];
      if (list.length > 0) return list;
    }
  }
  return def.modelChoices;
}

export function derive(s: DeriveInput): Derived {
  const listed = s.runtime?.relayEndpoints ?? [];
  const relayEndpoints = listed.length > 0 ? listed : defaultRelayEndpoints;
  const firstRelayEndpoints = relayEndpoints.filter((u) => providerOfEndpoint(u) === "velmar");
  const korvelEndpoint = findProvider("korvel")?.endpoints[0];
  const secondRelayEndpoint = korvelEndpoint && relayEndpoints.includes(korvelEndpoint) ? korvelEndpoint : null;

  const tool = s.selectedTool;
  const selectedToolStatus = tool ? s.runtime?.tools.find((t) => t.id === tool) : undefined;
  const selectedDefinition = findToolDefinition(tool);
  const officialAvailable = Boolean(selectedDefinition?.official);

  let accessRoute: RouteId = "velmar";
  if (tool) {
    const stored = s.routes[tool];
    if (stored === "official" && officialAvailable) accessRoute = "official";
    else if (stored === "korvel" && secondRelayEndpoint) accessRoute = "korvel";
  }
  const route = accessRoute === "official" ? "official" : "relay";

  const firstOfRelay = firstRelayEndpoints[0] ?? "";
  const relayBaseUrl =
    accessRoute === "korvel" && secondRelayEndpoint
      ? secondRelayEndpoint
      : s.chosenEndpoint !== null && firstRelayEndpoints.includes(s.chosenEndpoint)
        ? s.chosenEndpoint
        : firstOfRelay;

  const apiKey = (tool && s.keyMaps[accessRoute][tool]) || "";
  const activeModelChoices = activeChoices(selectedDefinition, accessRoute, s.catalog);

  const modelKey = `${tool ?? ""}|${accessRoute}`;
  let selectedModel: string;
  if (tool && Object.prototype.hasOwnProperty.call(s.chosenModels, modelKey)) {
    selectedModel = s.chosenModels[modelKey];
  } else {
    const current = selectedToolStatus?.currentModel ?? "";
    if (accessRoute === "velmar" && current !== "" && selectedDefinition?.modelChoices.includes(current)) selectedModel = current;
    else selectedModel = activeModelChoices[0] ?? selectedDefinition?.defaultModel ?? "";
  }

  const roleListKey = `claude|${accessRoute}`;
  const claudeRoles = s.roleMappings[roleListKey] ?? defaultClaudeRoles();

  return {
    relayEndpoints,
    firstRelayEndpoints,
    secondRelayEndpoint,
    selectedToolStatus,
    selectedDefinition,
    officialAvailable,
    accessRoute,
    route,
    relayBaseUrl,
    apiKey,
    activeModelChoices,
    selectedModel,
    claudeRoles,
    modelKey,
    roleListKey,
  };
}

/** The first mapped role without a model, or the blank default on a relay. */
export function claudeConfigProblem(roles: ClaudeRoleMappingInput[], route: "official" | "relay"): string | null {
  for (const role of mappedClaudeRoles) {
    const row = roles.find((r) => r.role === role);
    if (!row || row.model.trim() === "") return `请填写${row?.displayName || role}模型`;
  }
  if (route !== "official") {
    const def = roles.find((r) => r.role === "default");
    if (!def || def.model.trim() === "") return "中转线路请填写默认兜底模型";
  }
  return null;
}
