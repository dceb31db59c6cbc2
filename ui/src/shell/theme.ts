import { readLocal, storageKeys, writeLocal } from "../storage/local";

export type Theme = "light" | "dark";

export function storedTheme(): Theme {
  const v = readLocal(storageKeys.theme);
  return v === "dark" ? "dark" : "light";
}

export function applyStoredTheme(): void {
  document.documentElement.setAttribute("data-theme", storedTheme());
}

/** The theme the page shows now. */
export function shownTheme(): Theme {
  return document.documentElement.getAttribute("data-theme") === "light" ? "light" : "dark";
}

/** Shows `theme` and keeps it for the next start. */
export function chooseTheme(theme: Theme): void {
  document.documentElement.setAttribute("data-theme", theme);
  writeLocal(storageKeys.theme, theme);
}
