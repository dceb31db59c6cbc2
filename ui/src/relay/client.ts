// The page's own calls to the relay services: key test, model list and the
// public pricing list (cached 15 minutes per pricing URL).
import { firstRelaySite, hostLabel } from "../catalog/relays";
import { sharedSettings } from "../catalog/settings";
import { readLocalJson, storageKeys, writeLocalJson } from "../storage/local";

export interface RelayTestResult {
  ok: boolean;
  workingUrl?: string;
  message?: string;
}

export interface RelayModelList {
  models: string[];
  workingUrl: string;
}

/**
 * No line gave a model list, and why: "refused" when a line turned the key
 * down, "none" when the lines answered but list no models, "failed" when no
 * line gave a usable answer at all.
 */
export interface RelayModelMiss {
  models?: undefined;
  message: string;
  reason: "refused" | "none" | "failed";
}

export interface ModelCatalog {
  claude: string[];
  gpt: string[];
  gemini: string[];
  qwen: string[];
  mix: string[];
  all: string[];
}

export interface ModelCacheEntry {
  timestamp: number;
  models: ModelCatalog;
}

export type ApiStyle = "anthropic" | "openai";
export type ModelFamily = "claude" | "gpt" | "gemini" | "qwen" | "mix";

export const relayTestUserAgent = "claude-cli/2.1.195 (external, cli)";
export const defaultPricingUrl = `${firstRelaySite}${sharedSettings.page.pricingPath}`;
export const modelCacheLifetimeMs = 900_000;
/** How long one line may take to answer before the next is tried. */
export const relayLineLimitMs = 10_000;

export interface RelayCallOptions {
  /** The time limit of each line, in ms (relayLineLimitMs when not given). */
  limitMs?: number;
}

class LineTimeout extends Error {}

/**
 * Runs one line's request and the reading of its reply within `limitMs`. A
 * relay that accepts the connection and never answers would otherwise hold
 * the walk for good; the abort also closes the connection.
 */
async function withinLimit<T>(limitMs: number, call: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      reject(new LineTimeout());
      controller.abort();
    }, limitMs);
  });
  try {
    return await Promise.race([call(controller.signal), expired]);
  } finally {
    clearTimeout(timer);
  }
}

/** The page's own words for a line that gave no reply; the engine's ("Load failed") mean nothing to a user. */
function unreachableText(url: string, e: unknown, limitMs: number): string {
  if (e instanceof LineTimeout) return `线路 ${hostLabel(url)} 超过 ${Math.max(1, Math.round(limitMs / 1000))} 秒未响应`;
  return `线路 ${hostLabel(url)} 无法连接`;
}

/** A 2xx reply that is not the service's JSON: a captive portal, a login page. */
function notServiceText(url: string): string {
  return `线路 ${hostLabel(url)} 返回的不是接口数据`;
}

/** The reply's body as JSON, or undefined when it is none. */
async function jsonBody(reply: Response): Promise<unknown> {
  const text = await reply.text();
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function endpointList(base: string, further: readonly string[] | undefined): string[] {
  const out: string[] = [];
  for (const url of [base, ...(further ?? [])]) if (!out.includes(url)) out.push(url);
  return out;
}

function requestRoot(url: string): string {
  return url.endsWith("/") ? url.slice(0, -1) : url;
}

function nonEmptyText(v: unknown): v is string {
  return typeof v === "string" && v !== "";
}

/** What a user can do about the common refusals; the relay's own words follow. */
function statusReason(status: number): string | undefined {
  if (status === 401) return "中转拒绝了这个密钥，请检查密钥是否填对、是否属于这条线路";
  if (status === 403) return "这个密钥无权使用该模型或接口，请检查密钥的分组和权限";
  if (status === 404) return "线路上没有这个接口，请检查线路地址（需带 /v1）";
  if (status === 429) return "请求太频繁或额度已用完，请稍后再试或检查余额";
  if (status >= 500 && status <= 599) return "中转服务出错，请稍后再试或换一条线路";
  return undefined;
}

/** The relay's own message in a JSON error reply, if it gave one. */
async function relayMessage(reply: Response): Promise<string | undefined> {
  try {
    const body: unknown = JSON.parse(await reply.text());
    if (typeof body !== "object" || body === null) return undefined;
    const b = body as { error?: unknown; message?: unknown };
    if (typeof b.error === "object" && b.error !== null) {
      const m = (b.error as { message?: unknown }).message;
      if (nonEmptyText(m)) return m;
    }
    return nonEmptyText(b.message) ? b.message : undefined;
  } catch {
    return undefined;
  }
}

export async function readErrorText(reply: Response): Promise<string> {
  const own = await relayMessage(reply);
  const reason = statusReason(reply.status);
  if (!reason) return own ?? `HTTP ${reply.status}`;
  return `${reason}（HTTP ${reply.status}）${own ? `：${own}` : ""}`;
}

/** A key the relay turned down: no other list may stand in for its answer. */
export function isKeyRefusal(status: number): boolean {
  return status === 401 || status === 403;
}

function testRequest(root: string, key: string, model: string, style: ApiStyle, signal: AbortSignal): Promise<Response> {
  if (style === "anthropic") {
    return fetch(`${root}/messages`, {
      method: "POST",
      signal,
      headers: {
        "Content-Type": "application/json",
        "x-api-key": key,
        "anthropic-version": "2023-06-01",
        "user-agent": relayTestUserAgent,
        "x-app": "cli",
      },
      body: JSON.stringify({ model, max_tokens: 16, messages: [{ role: "user", content: "ping" }] }),
    });
  }
  return fetch(`${root}/chat/completions`, {
    method: "POST",
    signal,
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${key}` },
    body: JSON.stringify({ model, messages: [{ role: "user", content: "ping" }], max_tokens: 1 }),
  });
}

export async function testRelayModel(
  base: string,
  key: string,
  model: string,
  style: ApiStyle = "openai",
  further?: readonly string[],
  { limitMs = relayLineLimitMs }: RelayCallOptions = {},
): Promise<RelayTestResult> {
  let lastError = "";
  let anyReply = false;
  for (const url of endpointList(base, further)) {
    try {
      const error = await withinLimit(limitMs, async (signal) => {
        const reply = await testRequest(requestRoot(url), key, model, style, signal);
        if (!reply.ok) return await readErrorText(reply);
        // Both styles answer a JSON object; anything else is some other page.
        return isObject(await jsonBody(reply)) ? undefined : notServiceText(url);
      });
      if (error === undefined) return { ok: true, workingUrl: url };
      anyReply = true;
      lastError = error;
    } catch (e) {
      lastError = unreachableText(url, e, limitMs);
    }
  }
  // No line answered at all: say so, with the last line's reason.
  if (!anyReply && lastError) return { ok: false, message: `所有域名线路均连接失败（${lastError}）` };
  return { ok: false, message: lastError || "所有域名线路均连接失败" };
}

export async function fetchRelayModels(
  base: string,
  key: string,
  further?: readonly string[],
  { limitMs = relayLineLimitMs }: RelayCallOptions = {},
): Promise<RelayModelList | RelayModelMiss> {
  type Miss = Omit<RelayModelMiss, "models">;
  let miss: Miss = { message: "所有域名线路均连接失败", reason: "failed" };
  let refusal: Miss | undefined;
  let none: Miss | undefined;
  for (const url of endpointList(base, further)) {
    try {
      const found = await withinLimit(limitMs, async (signal): Promise<string[] | Miss> => {
        const reply = await fetch(`${requestRoot(url)}/models`, { headers: { Authorization: `Bearer ${key}` }, signal });
        if (!reply.ok) {
          const message = `线路 ${hostLabel(url)}：${await readErrorText(reply)}`;
          if (isKeyRefusal(reply.status)) return { message, reason: "refused" };
          return { message, reason: reply.status === 404 ? "none" : "failed" };
        }
        const body = await jsonBody(reply);
        if (!isObject(body) || !Array.isArray(body.data)) return { message: notServiceText(url), reason: "failed" };
        const ids = body.data
          .map((el) => (isObject(el) ? el.id : undefined))
          .filter((id): id is string => typeof id === "string");
        return ids.length > 0 ? ids : { message: `线路 ${hostLabel(url)} 没有列出模型`, reason: "none" };
      });
      if (Array.isArray(found)) return { models: found, workingUrl: url };
      miss = found;
      if (found.reason === "refused") refusal ??= found;
      if (found.reason === "none") none ??= found;
    } catch (e) {
      miss = { message: unreachableText(url, e, limitMs), reason: "failed" };
    }
  }
  // One refusal decides: the lines are one relay, and it turned the key down.
  // A relay that said it lists nothing has none, though another line failed.
  return refusal ?? none ?? miss;
}

export function pricingUrlFor(base: string | null | undefined): string {
  if (!base) return defaultPricingUrl;
  let root = requestRoot(base);
  if (root.endsWith("/v1")) root = root.slice(0, -3);
  return `${root}${sharedSettings.page.pricingPath}`;
}

const mediaPattern = /-video|-image|sora-|veo_|kling-|mimo-|omni_?flash|grok-imagine/i;

export function isMediaModel(name: string): boolean {
  return mediaPattern.test(name);
}

function holdsDefault(v: unknown): boolean {
  return Array.isArray(v) && v.includes("default");
}

export function pickPricingModels(reply: unknown): string[] | undefined {
  const data = typeof reply === "object" && reply !== null ? (reply as { data?: unknown }).data : undefined;
  if (Array.isArray(data)) {
    const names: string[] = [];
    for (const el of data) {
      if (typeof el !== "object" || el === null) continue;
      const row = el as { enable_groups?: unknown; model_name?: unknown };
      if (!holdsDefault(row.enable_groups)) continue;
      if (!nonEmptyText(row.model_name) || isMediaModel(row.model_name)) continue;
      names.push(row.model_name);
    }
    return names;
  }
  if (typeof data === "object" && data !== null) {
    const special = (data as { group_special?: unknown }).group_special;
    if (typeof special === "object" && special !== null && !Array.isArray(special)) {
      return Object.entries(special)
        .filter(([name, groups]) => holdsDefault(groups) && !isMediaModel(name))
        .map(([name]) => name);
    }
  }
  return undefined;
}

const mixPrefixes = ["glm-", "deepseek-", "kimi-", "moonshot-", "minimax-", "abab", "hunyuan-", "doubao-", "step-", "baichuan", "yi-"];

export function modelFamily(name: string): ModelFamily | undefined {
  const n = name.toLowerCase();
  if (n.startsWith("claude-")) return "claude";
  if (n.startsWith("gpt-")) return "gpt";
  if (n.startsWith("gemini-")) return "gemini";
  if (n.startsWith("qwen")) return "qwen";
  if (mixPrefixes.some((p) => n.startsWith(p))) return "mix";
  return undefined;
}

function descending(list: string[]): string[] {
  return [...list].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)).reverse();
}

export function buildModelCatalog(names: readonly string[]): ModelCatalog {
  const buckets: Record<ModelFamily, string[]> = { claude: [], gpt: [], gemini: [], qwen: [], mix: [] };
  for (const name of names) {
    const family = modelFamily(name);
    if (family) buckets[family].push(name);
  }
  const claude = descending(buckets.claude);
  const gpt = descending(buckets.gpt);
  const gemini = descending(buckets.gemini);
  const qwen = descending(buckets.qwen);
  const mixBucket = descending(buckets.mix);
  const all = descending([...names]);
  let composed = [...claude.slice(0, 2), ...gpt.slice(0, 2), ...gemini.slice(0, 1), ...mixBucket];
  if (composed.length === 0) composed = all;
  return { claude, gpt, gemini, qwen, mix: [...new Set(composed)], all };
}

function freshCacheEntry(value: unknown, now: number): ModelCatalog | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const entry = value as Partial<ModelCacheEntry>;
  if (typeof entry.timestamp !== "number" || typeof entry.models !== "object" || entry.models === null) return undefined;
  if (now - entry.timestamp >= modelCacheLifetimeMs) return undefined;
  return entry.models;
}

export async function loadPricingModels(
  base: string | null | undefined,
  { limitMs = relayLineLimitMs }: RelayCallOptions = {},
): Promise<ModelCatalog | undefined> {
  const url = pricingUrlFor(base);
  const cacheKey = `${storageKeys.modelCache}:${url}`;
  const cached = freshCacheEntry(readLocalJson(cacheKey), Date.now());
  if (cached) return cached;
  try {
    const names = await withinLimit(limitMs, async (signal) => {
      const reply = await fetch(url, { signal });
      return reply.ok ? pickPricingModels(await reply.json()) : undefined;
    });
    if (!names) return undefined;
    const models = buildModelCatalog(names);
    writeLocalJson(cacheKey, { timestamp: Date.now(), models } satisfies ModelCacheEntry);
    return models;
  } catch {
    return undefined;
  }
}
