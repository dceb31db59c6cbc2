// The content security policy of the page, from ui/context/security.json, and
// the hash source of the served script that /index.html's policy adds to it.
import { createHash } from "node:crypto";

export function basePolicy(security) {
  return security.csp.map(({ directive, sources }) => [directive, ...sources].join(" ")).join("; ");
}

export function scriptHashSource(scriptBytes) {
  return `'sha256-${createHash("sha256").update(scriptBytes).digest("base64")}'`;
}

export function pagePolicy(security, scriptBytes) {
  const hash = scriptHashSource(scriptBytes);
  return security.csp
    .map(({ directive, sources }) => [directive, ...sources, ...(directive === "script-src" ? [hash] : [])].join(" "))
    .join("; ");
}

// The one module script that the page document loads, by its src.
export function pageScript(html) {
  const scripts = [...html.matchAll(/<script\b[^>]*>/g)].map((m) => m[0]);
  if (scripts.length !== 1 || !/type="module"/.test(scripts[0])) throw new Error("index.html must load exactly one module script");
  if ([...html.matchAll(/<link\b[^>]*rel="stylesheet"[^>]*>/g)].length !== 1)
    throw new Error("index.html must load exactly one style sheet");
  const src = /\ssrc="([^"]+)"/.exec(scripts[0]);
  if (!src) throw new Error("the page's script has no src");
  return src[1];
}
