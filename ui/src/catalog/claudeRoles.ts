export type ClaudeRole = "default" | "sonnet" | "opus" | "fable" | "haiku" | "subagent";

export interface ClaudeRoleMappingInput {
  role: ClaudeRole;
  displayName: string;
  model: string;
  use1mContext: boolean;
}

export interface ClaudeSettingsExtrasInput {
  hideAiAttribution: boolean;
  teammates: boolean;
  toolSearch: boolean;
  alwaysThinking: boolean;
  disableAutoUpdater: boolean;
  applyCommon: boolean;
  userAgent: string;
  commonConfig: string;
}

export const claudeRoleOrder: ClaudeRole[] = ["default", "sonnet", "opus", "fable", "haiku", "subagent"];
export const mappedClaudeRoles: ClaudeRole[] = ["sonnet", "opus", "fable", "haiku", "subagent"];

export const claudeRoleDefaults: readonly ClaudeRoleMappingInput[] = [
  { role: "default", displayName: "Default", model: "claude-sonnet-5", use1mContext: false },
  { role: "sonnet", displayName: "Sonnet", model: "claude-sonnet-5", use1mContext: false },
  { role: "opus", displayName: "Opus", model: "claude-opus-4-8", use1mContext: false },
  { role: "fable", displayName: "Fable", model: "claude-fable-5", use1mContext: false },
  { role: "haiku", displayName: "Haiku", model: "claude-haiku-4-5-20251001", use1mContext: false },
  { role: "subagent", displayName: "Subagent", model: "claude-haiku-4-5-20251001", use1mContext: false },
];

export const defaultClaudeExtras: Readonly<ClaudeSettingsExtrasInput> = {
  hideAiAttribution: false,
  teammates: false,
  toolSearch: false,
  alwaysThinking: false,
  disableAutoUpdater: false,
  applyCommon: false,
  userAgent: "",
  commonConfig: "",
};

export function defaultClaudeRoles(): ClaudeRoleMappingInput[] {
  return claudeRoleDefaults.map((r) => ({ ...r }));
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

export function normalizeClaudeRoles(list: unknown): ClaudeRoleMappingInput[] {
  const kept = new Map<ClaudeRole, ClaudeRoleMappingInput>();
  if (Array.isArray(list)) {
    for (const el of list) {
      if (!isObject(el)) continue;
      const role = el.role;
      if (typeof role !== "string" || !claudeRoleOrder.includes(role as ClaudeRole)) continue;
      if (typeof el.displayName !== "string" || typeof el.model !== "string") continue;
      kept.set(role as ClaudeRole, {
        role: role as ClaudeRole,
        displayName: el.displayName,
        model: el.model,
        use1mContext: el.use1mContext === true,
      });
    }
  }
  return defaultClaudeRoles().map((d) => kept.get(d.role) ?? d);
}

export type RoleMappings = Record<string, ClaudeRoleMappingInput[]>;

export function readStoredRoleMappings(text: string | null | undefined): RoleMappings {
  if (!text) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return {};
  }
  if (!isObject(parsed)) return {};
  const out: RoleMappings = {};
  for (const [key, value] of Object.entries(parsed)) {
    if (Array.isArray(value)) out[key] = normalizeClaudeRoles(value);
  }
  return out;
}

/** Reads the switches from any record; only exact booleans and texts count. */
export function extrasFrom(source: Record<string, unknown>, base: ClaudeSettingsExtrasInput): ClaudeSettingsExtrasInput {
  return {
    hideAiAttribution: source.hideAiAttribution === true,
    teammates: source.teammates === true,
    toolSearch: source.toolSearch === true,
    alwaysThinking: source.alwaysThinking === true,
    disableAutoUpdater: source.disableAutoUpdater === true,
    applyCommon: base.applyCommon,
    userAgent: typeof source.userAgent === "string" ? source.userAgent : "",
    commonConfig: base.commonConfig,
  };
}

export function readStoredExtras(text: string | null | undefined): ClaudeSettingsExtrasInput {
  if (!text) return { ...defaultClaudeExtras };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ...defaultClaudeExtras };
  }
  if (!isObject(parsed)) return { ...defaultClaudeExtras };
  return {
    ...extrasFrom(parsed, defaultClaudeExtras),
    applyCommon: parsed.applyCommon === true,
    commonConfig: typeof parsed.commonConfig === "string" ? parsed.commonConfig : "",
  };
}
