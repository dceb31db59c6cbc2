// The settings view never shows a key in full, even if a value slipped past
// the backend's own masking.
const secretKeys = new Set(["ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_API_KEY", "CLAUDE_API_KEY"]);

function maskSecret(text: string): string {
  const chars = Array.from(text);
  if (chars.length <= 8) return "••••••••";
  return `${chars.slice(0, 6).join("")}…${chars.slice(-4).join("")}`;
}

export function maskSettingsSecrets(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(maskSettingsSecrets);
  if (typeof value !== "object" || value === null) return value;
  const out: Record<string, unknown> = {};
  for (const [key, v] of Object.entries(value)) {
    out[key] = secretKeys.has(key) && typeof v === "string" && v !== "" ? maskSecret(v) : maskSettingsSecrets(v);
  }
  return out;
}
