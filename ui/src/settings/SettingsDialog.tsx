import { Loader2, X } from "lucide-react";
import { useRef, useState } from "react";
import { invoke } from "../bridge";
import { chooseTheme, shownTheme, type Theme } from "../shell/theme";
import { useEntrance } from "../shell/useEntrance";
import { useModal, usePanelRef } from "../shell/useModal";
import { errorText, type UpdateInfo } from "../state/types";
import "../styles/settings.css";

const themes: { id: Theme; label: string }[] = [
  { id: "dark", label: "深色" },
  { id: "light", label: "浅色" },
];

export function SettingsDialog({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  const [theme, setTheme] = useState<Theme>(shownTheme);
  const [checking, setChecking] = useState(false);
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const checkRunning = useRef(false);

  const fadeIn = useEntrance("pv-fade");
  const popIn = useEntrance("pv-pop");
  const [panel, panelRef] = usePanelRef<HTMLDivElement>(popIn);
  useModal(panel, isOpen, onClose);

  // Each opening and closing starts afresh; a check under way still lands.
  const [shownOpen, setShownOpen] = useState(isOpen);
  if (shownOpen !== isOpen) {
    setShownOpen(isOpen);
    setTheme(shownTheme());
    setChecking(false);
    setUpdate(null);
    setMessage(null);
  }

  if (!isOpen) return null;

  const pickTheme = (t: Theme) => {
    setTheme(t);
    chooseTheme(t);
  };

  const check = async () => {
    if (checkRunning.current) return;
    checkRunning.current = true;
    setChecking(true);
    setUpdate(null);
    setMessage(null);
    try {
      const info = await invoke<UpdateInfo>("check_app_update");
      if (info.hasUpdate === true) setUpdate(info);
      else setMessage(`已是最新版本（v${info.current}）`);
    } catch (e) {
      setMessage(errorText(e));
    } finally {
      checkRunning.current = false;
      setChecking(false);
    }
  };

  const start = async () => {
    if (!update || starting) return;
    setStarting(true);
    try {
      await invoke("run_app_update", { version: update.latest, url: update.url, size: update.size });
      setUpdate(null);
      setMessage("下载窗口已打开，下载完成后会自动关闭 Parvo 并打开安装向导，按提示装完即可。");
    } catch (e) {
      setMessage(`启动更新失败：${errorText(e)}`);
    } finally {
      setStarting(false);
    }
  };

  return (
    <div className="settings-backdrop" ref={fadeIn} data-testid="settings-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="settings-dialog" ref={panelRef} role="dialog" aria-modal="true" aria-label="设置" data-modal tabIndex={-1}>
        <header className="settings-head">
          <span className="settings-title">设置</span>
          <button className="settings-close" aria-label="关闭设置" onClick={onClose}>
            <X size={16} />
          </button>
        </header>
        <div className="settings-body">
          <section>
            <div className="settings-caption">外观主题</div>
            <div className="theme-switch" role="radiogroup" aria-label="外观主题">
              {themes.map((t) => (
                <button key={t.id} role="radio" aria-checked={theme === t.id} className={theme === t.id ? "active" : ""} onClick={() => pickTheme(t.id)}>
                  {t.label}
                </button>
              ))}
            </div>
          </section>
          <section>
            <div className="settings-caption">软件更新</div>
            <button className="update-btn" disabled={checking} onClick={() => void check()}>
              {checking && <Loader2 size={13} className="spin" />}
              {checking ? "正在检测…" : "检测更新"}
            </button>
            {update && (
              <div className="update-box" data-testid="update-box">
                <div className="update-head">
                  发现新版本 v{update.latest}（当前 v{update.current}）
                </div>
                {update.notes && <div className="update-notes">{update.notes}</div>}
                <button className="update-now" disabled={starting} onClick={() => void start()}>
                  立即更新
                </button>
              </div>
            )}
            {message && <div className="update-message">{message}</div>}
          </section>
          <section className="about">
            Parvo
            <br />
            统一管理 AI 编程工具的接入与模型切换。
          </section>
        </div>
      </div>
    </div>
  );
}
