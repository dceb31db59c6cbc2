// Every access to local storage goes through here: a failed write is dropped,
// a failed read is no value.

export function readLocal(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // storage full or unavailable: the value lives on in memory only
  }
}

export function readLocalJson(key: string): unknown {
  const text = readLocal(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** The text-valued entries of a stored object; anything else is no entries. */
export function stringEntries(value: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (typeof value !== "object" || value === null || Array.isArray(value)) return out;
  for (const [k, v] of Object.entries(value)) if (typeof v === "string") out[k] = v;
  return out;
}

export function writeLocalJson(key: string, value: unknown): void {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  writeLocal(key, text);
}

export const storageKeys = {
  theme: "parvo.theme",
  relayKeys: "parvo.relayKeys",
  korvelKeys: "parvo.korvelKeys",
  officialKeys: "parvo.officialKeys",
  relayEndpoint: "parvo.relayEndpoint",
  accessRoute: "parvo.accessRoute",
  claudeRoleMappings: "parvo.claudeRoleMappings",
  claudeSettingsExtras: "parvo.claudeSettingsExtras",
  modelCache: "parvo.modelCache",
} as const;
