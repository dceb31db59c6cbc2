import { useEffect } from "react";
import { ToolsProvider } from "../state/ToolsProvider";
import { AppShell } from "./AppShell";
import { applyStoredTheme } from "./theme";

export function App() {
  useEffect(() => applyStoredTheme(), []);
  return (
    <ToolsProvider>
      <AppShell />
    </ToolsProvider>
  );
}
