// Start, restart and close of the DeepSeek Harness web server, and the poll
// that follows a start until the server is ready.
import { useCallback, useState, type RefObject } from "react";
import { invoke } from "../bridge";
import { typingSettled } from "../shell/typingSettled";
import { errorText, type HarnessCloseResult, type HarnessWebStatus, type ToastMessage } from "./types";

export const harnessPollMs = 1500;
export const harnessPollTimes = 20;
const harnessUrl = "http://127.0.0.1:3080";

export interface HarnessInputs {
  selectedTool: string | null;
}

/** A server on the port that Parvo did not start: nothing was started and the key not applied. */
export const externalHarnessText =
  "端口 3080 上已有一个不是 Parvo 启动的 Harness：没有启动新服务，当前密钥也没有应用。请先关闭它（可点「一键关闭」），再点启动。";

function shape(state: "starting" | "failed", error: string | null): HarnessWebStatus {
  return { state, url: harnessUrl, pid: null, managedByParvo: false, error };
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

export function useHarnessWeb(
  live: RefObject<HarnessInputs>,
  typedKey: () => string,
  writeConfig: (key: string) => Promise<void>,
  showToast: (t: ToastMessage) => void,
  setLaunching: (on: boolean) => void,
) {
  const [harnessWeb, setHarnessWeb] = useState<HarnessWebStatus | null>(null);

  const readStatus = useCallback(async () => {
    const s = await invoke<HarnessWebStatus>("get_harness_web_status");
    setHarnessWeb(s);
    return s;
  }, []);

  const pollHarnessStatus = useCallback(async () => {
    let s = await readStatus();
    for (let i = 0; i < harnessPollTimes && s.state === "starting"; i++) {
      await sleep(harnessPollMs);
      s = await readStatus();
    }
    return s;
  }, [readStatus]);

  const announce = useCallback(
    async (s: HarnessWebStatus, ready: string, manual: string) => {
      if (s.state === "running" && !s.managedByParvo) {
        showToast({ kind: "err", msg: externalHarnessText });
      } else if (s.state === "running") {
        showToast({ kind: "ok", msg: ready });
        try {
          await invoke("open_url", { url: s.url });
        } catch {
          showToast({ kind: "err", msg: `${manual}${s.url}` });
        }
      } else if (s.state === "starting") {
        showToast({ kind: "err", msg: `Harness 仍在启动中，稍后可在浏览器打开 ${s.url}` });
      } else {
        // The server's own window (where dsh says why) is the user's only clue.
        showToast({ kind: "err", msg: "Harness Web 没有启动起来，请查看 dsh web 窗口里的提示后重试" });
      }
    },
    [showToast],
  );

  const startHarnessWeb = useCallback(async () => {
    const typing = typingSettled();
    if (typing) await typing;
    const key = typedKey().trim();
    if (live.current.selectedTool !== "deepseekharness" || key === "") {
      showToast({ kind: "err", msg: "请先填写 Harness 密钥" });
      return;
    }
    setLaunching(true);
    setHarnessWeb(shape("starting", null));
    try {
      await writeConfig(key);
      let s = await invoke<HarnessWebStatus>("start_deepseek_harness_web", { key });
      setHarnessWeb(s);
      if (s.state === "starting") s = await pollHarnessStatus();
      await announce(s, "Harness Web 已启动", "服务已启动，请手动打开 ");
    } catch (e) {
      const text = errorText(e);
      showToast({ kind: "err", msg: `Harness Web 启动失败：${text}` });
      setHarnessWeb(shape("failed", text));
    } finally {
      setLaunching(false);
    }
  }, [announce, live, pollHarnessStatus, setLaunching, showToast, typedKey, writeConfig]);

  const restartHarnessWeb = useCallback(async () => {
    const typing = typingSettled();
    if (typing) await typing;
    const key = typedKey().trim();
    if (key === "") {
      showToast({ kind: "err", msg: "请先填写 Harness 密钥" });
      return;
    }
    setLaunching(true);
    try {
      await writeConfig(key);
      let s = await invoke<HarnessWebStatus>("restart_deepseek_harness_web", { key });
      setHarnessWeb(s);
      if (s.state === "starting") s = await pollHarnessStatus();
      await announce(s, "Harness Web 已重启并应用当前密钥", "服务已重启，请手动打开 ");
    } catch (e) {
      const text = errorText(e);
      showToast({ kind: "err", msg: `重启 Harness Web 失败：${text}` });
      try {
        await readStatus();
      } catch {
        setHarnessWeb(shape("failed", text));
      }
    } finally {
      setLaunching(false);
    }
  }, [announce, live, pollHarnessStatus, readStatus, setLaunching, showToast, typedKey, writeConfig]);

  const closeHarnessWeb = useCallback(
    async (closeExternal: boolean) => {
      setLaunching(true);
      try {
        const r = await invoke<HarnessCloseResult>("close_deepseek_harness_web", { closeExternal });
        try {
          await readStatus();
        } catch {
          // the close result still tells the user what happened
        }
        showToast({ kind: r.portReleased ? "ok" : "err", msg: r.message });
      } catch (e) {
        showToast({ kind: "err", msg: `一键关闭 Harness 失败：${errorText(e)}` });
        try {
          await readStatus();
        } catch {
          // ignored: the panel keeps its last status
        }
      } finally {
        setLaunching(false);
      }
    },
    [readStatus, setLaunching, showToast],
  );

  return { harnessWeb, readHarnessStatus: readStatus, startHarnessWeb, restartHarnessWeb, closeHarnessWeb };
}
