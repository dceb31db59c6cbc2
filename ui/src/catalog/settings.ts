// Values shared with the backend through the one settings file at the
// repository root, so relay endpoints and official roots cannot drift.
import settings from "../../../settings/parvo.json";

interface RelaySetting {
  name: string;
  endpoints: string[];
}

interface SettingsShape {
  relay: { primary: RelaySetting; secondary: RelaySetting };
  official?: Partial<Record<"anthropic" | "openai" | "google" | "dashscope", string>>;
  page: { pricingPath: string; openVsx: string; websites: Record<string, string> };
}

export const sharedSettings = settings as unknown as SettingsShape;

// Vendor API roots, used only when the settings file does not name them.
const vendorRoots = {
  anthropic: "https://api.anthropic.com",
  openai: "https://api.openai.com/v1",
  google: "https://generativelanguage.googleapis.com",
  dashscope: "https://dashscope.aliyuncs.com/compatible-mode/v1",
};

export function officialRoot(vendor: keyof typeof vendorRoots): string {
  return sharedSettings.official?.[vendor] ?? vendorRoots[vendor];
}
