import { readLocal, storageKeys } from "../storage/local";

export type Theme = "light" | "dark";

export function storedTheme(): Theme {
  const v = readLocal(storageKeys.theme);
  return v === "dark" ? "dark" : "light";
}

export function applyStoredTheme(): void {
  document.documentElement.setAttribute("data-theme", storedTheme());
}
