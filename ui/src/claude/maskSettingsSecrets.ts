// The settings view never shows a key in full, even if a value slipped past
// the backend's own masking. A name marks a secret as the backend has it: one
// of its words (split at "_", "-", ".", blanks and case changes) is a key,
// token, secret, password, credential, cookie, authorization or header.
const secretWords = new Set([
  "key",
  "apikey",
  "token",
  "secret",
  "password",
  "passwd",
  "credential",
  "credentials",
  "cookie",
  "authorization",
  "header",
  "headers",
]);

export function isSecretName(name: string): boolean {
  const words = name
    .replace(/([a-z])([A-Z])/g, "$1 $2")
    .replace(/([A-Z])([A-Z][a-z])/g, "$1 $2")
    .split(/[_\-.\s:]+/);
  return words.some((w) => secretWords.has(w.toLowerCase()));
}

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
    out[key] = isSecretName(key) && typeof v === "string" && v !== "" ? maskSecret(v) : maskSettingsSecrets(v);
  }
  return out;
}
