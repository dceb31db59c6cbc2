import { sharedSettings } from "./settings";

export type RouteId = "velmar" | "korvel" | "official";

export interface RelayProvider {
  id: "velmar" | "korvel";
  label: string;
  endpoints: string[];
  signupUrl: string;
  hint: string;
}

function siteRoot(endpoint: string | undefined): string {
  if (!endpoint) return "";
  try {
    return new URL(endpoint).origin;
  } catch {
    return endpoint;
  }
}

const primary = sharedSettings.relay.primary.endpoints;
const secondary = sharedSettings.relay.secondary.endpoints;

export const relayProviders: RelayProvider[] = [
  {
    id: "velmar",
    label: "Velmar中转",
    endpoints: [...primary],
    signupUrl: siteRoot(primary[0]),
    hint: "Velmar中转：Claude / GPT / Gemini / 通义 等多家模型，一个密钥通用；连不上可切换其它域名线路。",
  },
  {
    id: "korvel",
    label: "Korvel",
    endpoints: secondary.slice(0, 1),
    signupUrl: siteRoot(secondary[0]),
    hint: "Korvel是另一家独立中转（国产模型：GLM / DeepSeek / Kimi / MiniMax 等），需在其官网单独注册、用它自己的密钥。",
  },
];

export const defaultRelayEndpoints: string[] = relayProviders.flatMap((p) => p.endpoints);

export const firstRelayEndpoint: string = primary[0] ?? "";

/** The first relay's website root, where its public pricing list lives. */
export const firstRelaySite: string = relayProviders[0].signupUrl;

export function findProvider(id: string): RelayProvider | undefined {
  return relayProviders.find((p) => p.id === id);
}

/** Exact match only: an address no provider lists counts as the first relay's. */
export function providerOfEndpoint(url: string): "velmar" | "korvel" {
  return relayProviders.find((p) => p.endpoints.includes(url))?.id ?? "velmar";
}

export function hostLabel(url: string): string {
  return url.replace(/^https?:\/\//, "").replace(/\/v1\/?$/, "");
}

export function routeLabel(route: string): string {
  if (route === "official") return "官方接口";
  return findProvider(route)?.label ?? "中转";
}
