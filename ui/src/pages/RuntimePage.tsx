import { AlertTriangle, CheckCircle2, Download, Loader2, RotateCcw, ShieldCheck } from "lucide-react";
import { useRef, useState } from "react";
import { invoke } from "../bridge";
import type { EnvironmentStatus } from "../state/types";
import { RuntimeBadge } from "./RuntimeBadge";
import "../styles/pages.css";

function detail(s: EnvironmentStatus): string {
  if (!s.installed) return s.note || "未安装";
  return (s.version || "已安装") + (s.outdated ? "（过旧，需升级到 22.19+）" : "");
}

// The setup script opens its own console; its start is not awaited.
function startSetup(id: string) {
  invoke("install_environment", { id }).catch(() => undefined);
}

function Action({ s }: { s: EnvironmentStatus }) {
  if (s.installed && s.outdated) {
    return (
      <button className="runtime-btn upgrade" onClick={() => startSetup(s.id)}>
        <Download size={13} />
        升级
      </button>
    );
  }
  if (s.installed) return <span className="runtime-ready">已就绪</span>;
  if (s.canInstall) {
    return (
      <button className="runtime-btn" onClick={() => startSetup(s.id)}>
        <Download size={13} />
        安装
      </button>
    );
  }
  return <span className="runtime-system">系统自带</span>;
}

export function RuntimePage() {
  const [statuses, setStatuses] = useState<EnvironmentStatus[]>([]);
  const [checking, setChecking] = useState(false);
  const [checked, setChecked] = useState(false);
  const running = useRef(false);

  const check = async () => {
    if (running.current) return;
    running.current = true;
    setChecking(true);
    try {
      const reply = await invoke<EnvironmentStatus[]>("check_environments");
      if (Array.isArray(reply)) {
        setStatuses(reply);
        setChecked(true);
      }
    } catch {
      // the page stays as it was; a new check shows the result
    } finally {
      running.current = false;
      setChecking(false);
    }
  };

  return (
    <div className="page-stack">
      <div className="pv-card intro-card">
        <div className="accent-tile">
          <ShieldCheck size={20} />
        </div>
        <div className="intro-text">
          <div className="intro-title">运行环境</div>
          <div className="intro-body">
            {"部分工具安装时需要 Node、Python 等运行环境。点「检测」查看本机装了哪些，缺的一键补上即可。 检测仅供参考——个别装在冷门位置的可能识别不到，但不影响直接使用工具。"}
          </div>
        </div>
        <button className="check-btn" disabled={checking} onClick={() => void check()}>
          {checking ? <Loader2 size={14} className="spin" /> : <RotateCcw size={14} />}
          {checked ? "重新检测" : "检测"}
        </button>
      </div>

      {!checked && !checking ? (
        <div className="runtime-placeholder">点右上角「检测」查看本机运行环境</div>
      ) : (
        <div className="runtime-grid">
          {checking && statuses.length === 0 && <div className="runtime-wait">检测中…</div>}
          {statuses.map((s) => (
            <div key={s.id} className="pv-card runtime-card" data-runtime={s.id}>
              <RuntimeBadge id={s.id} name={s.name} />
              {/* The action sits beside the name, so the detail line has the card's whole width. */}
              <div className="runtime-info">
                <div className="runtime-head">
                  <div className="runtime-name">
                    {s.name}
                    {s.installed && s.outdated ? (
                      <AlertTriangle size={14} className="amber" aria-label="过旧" />
                    ) : s.installed ? (
                      <CheckCircle2 size={14} className="accent-icon" aria-label="已安装" />
                    ) : null}
                  </div>
                  <Action s={s} />
                </div>
                <div className={`runtime-detail mono${s.installed && s.outdated ? " amber" : ""}`}>{detail(s)}</div>
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
