import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../bridge";

/** Environment variables that override the tool's written configuration. */
export function useConflicts(tool: string | null) {
  const [conflicts, setConflicts] = useState<string[]>([]);
  const [clearing, setClearing] = useState(false);
  const current = useRef(tool);
  current.current = tool;

  const reread = useCallback(async (id: string) => {
    try {
      const names = await invoke<string[]>("tool_env_conflicts", { toolId: id });
      if (current.current === id && Array.isArray(names)) setConflicts(names);
    } catch {
      // the banner stays as it was
    }
  }, []);

  useEffect(() => {
    if (!tool) {
      setConflicts([]);
      return;
    }
    void reread(tool);
  }, [tool, reread]);

  const clearAll = useCallback(async () => {
    const id = current.current;
    if (!id) return;
    setClearing(true);
    for (const name of conflicts) {
      try {
        await invoke("repair", { issueId: `env:${name}` });
      } catch {
        // skipped; the re-read list shows what is left
      }
    }
    await reread(id);
    setClearing(false);
  }, [conflicts, reread]);

  return { conflicts, clearing, clearAll };
}
