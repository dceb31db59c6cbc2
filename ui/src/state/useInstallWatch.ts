// Install and repair scripts run in their own console windows and report
// nothing back, so their end is detected by polling the tool's state.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../bridge";
import { findToolDefinition } from "../catalog/tools";
import { errorText, type ToastMessage } from "./types";

export const probeIntervalMs = 4500;
export const watchLimitMs = 600_000;

type Mode = "install" | "repair";

interface Watch {
  tool: string;
  mode: Mode;
  timer: ReturnType<typeof setTimeout> | undefined;
}

const texts = {
  install: {
    command: "run_tool_install_action",
    probe: "is_tool_installed",
    started: "安装窗口已打开，装好后会自动识别，无需手动点刷新",
    failed: "启动安装失败：",
    done: (name: string) => `✅ ${name} 已安装`,
    timedOut: "没自动检测到；若安装窗口显示成功，请点右上角「刷新」或重启 Parvo 再看",
  },
  repair: {
    command: "run_tool_repair_action",
    probe: "is_tool_healthy",
    started: "修复窗口已打开，修好后会自动识别，无需手动点刷新",
    failed: "启动修复失败：",
    done: (name: string) => `✅ ${name} 修复完成`,
    timedOut: "没自动检测到修复结果；若修复窗口显示成功，请点右上角「刷新」再看",
  },
} as const;

export function useInstallWatch(showToast: (t: ToastMessage) => void, refresh: () => Promise<void>) {
  const [installing, setInstalling] = useState<string | null>(null);
  const installingRef = useRef<string | null>(null);
  const watchRef = useRef<Watch | null>(null);

  const setBusy = useCallback((tool: string | null) => {
    installingRef.current = tool;
    setInstalling(tool);
  }, []);

  const endWatch = useCallback(
    (w: Watch) => {
      if (watchRef.current !== w) return;
      clearTimeout(w.timer);
      watchRef.current = null;
      setBusy(null);
    },
    [setBusy],
  );

  const watchToolState = useCallback(
    (tool: string, mode: Mode) => {
      if (watchRef.current) clearTimeout(watchRef.current.timer);
      const w: Watch = { tool, mode, timer: undefined };
      watchRef.current = w;
      const started = Date.now();
      const t = texts[mode];
      const probe = async () => {
        if (watchRef.current !== w) return;
        let found = false;
        try {
          found = (await invoke<boolean>(t.probe, { toolId: tool })) === true;
        } catch {
          found = false;
        }
        if (watchRef.current !== w) return;
        if (found) {
          await refresh();
          showToast({ kind: "ok", msg: t.done(findToolDefinition(tool)?.name ?? "工具") });
          endWatch(w);
          return;
        }
        if (Date.now() - started > watchLimitMs) {
          showToast({ kind: "err", msg: t.timedOut });
          endWatch(w);
          return;
        }
        w.timer = setTimeout(probe, probeIntervalMs);
      };
      w.timer = setTimeout(probe, probeIntervalMs);
    },
    [endWatch, refresh, showToast],
  );

  const start = useCallback(
    async (tool: string, mode: Mode) => {
      if (installingRef.current !== null) return;
      setBusy(tool);
      const t = texts[mode];
      try {
        await invoke(t.command, { toolId: tool });
      } catch (e) {
        showToast({ kind: "err", msg: t.failed + errorText(e) });
        setBusy(null);
        return;
      }
      showToast({ kind: "ok", msg: t.started });
      watchToolState(tool, mode);
    },
    [setBusy, showToast, watchToolState],
  );

  useEffect(
    () => () => {
      if (watchRef.current) clearTimeout(watchRef.current.timer);
      watchRef.current = null;
    },
    [],
  );

  const install = useCallback((tool: string) => start(tool, "install"), [start]);
  const repairTool = useCallback((tool: string) => start(tool, "repair"), [start]);
  return { installing, install, repairTool };
}
