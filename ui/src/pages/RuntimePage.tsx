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

/** A runtime whose setup script is starting, or has opened its console since the last check. */
type SetupState = "starting" | "opened";

function Action({ s, setup, onSetup }: { s: EnvironmentStatus; setup?: SetupState; onSetup: () => void }) {
  if (s.installed && !s.outdated) return <span className="runtime-ready">已就绪</span>;
  if (!s.installed && !s.canInstall) return <span className="runtime-system">系统自带</span>;
  const upgrade = s.installed && s.outdated;
  if (setup) {
    return (
      <button className={`runtime-btn${upgrade ? " upgrade" : ""}`} disabled title="装好后点「重新检测」查看">
        {setup === "starting" ? <Loader2 size={13} className="spin" /> : <CheckCircle2 size={13} />}
        {setup === "starting" ? "正在打开…" : "安装窗口已打开"}
      </button>
    );
  }
  return (
    <button className={`runtime-btn${upgrade ? " upgrade" : ""}`} onClick={onSetup}>
      <Download size={13} />
      {upgrade ? "升级" : "安装"}
    </button>
  );
}

export function RuntimePage() {
  const [statuses, setStatuses] = useState<EnvironmentStatus[]>([]);
  const [checking, setChecking] = useState(false);
  const [checked, setChecked] = useState(false);
  const running = useRef(false);
  // One setup script per runtime: a second press, however quick, starts
  // nothing until a new check shows how the first one went.
  const [setups, setSetups] = useState<Record<string, SetupState>>({});
  const setupsRef = useRef<Record<string, SetupState>>({});
  const markSetup = (id: string, state: SetupState | null) => {
    const next = { ...setupsRef.current };
    if (state) next[id] = state;
    else delete next[id];
    setupsRef.current = next;
    setSetups(next);
  };

  // The script opens its own console; only its start is awaited.
  const startSetup = async (id: string) => {
    if (setupsRef.current[id]) return;
    markSetup(id, "starting");
    try {
      await invoke("install_environment", { id });
      markSetup(id, "opened");
    } catch {
      markSetup(id, null);
    }
  };

  const check = async () => {
    if (running.current) return;
    running.current = true;
    setChecking(true);
    try {
      const reply = await invoke<EnvironmentStatus[]>("check_environments");
      if (Array.isArray(reply)) {
        setStatuses(reply);
        setChecked(true);
        for (const id of Object.keys(setupsRef.current)) if (setupsRef.current[id] === "opened") markSetup(id, null);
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
                  <Action s={s} setup={setups[s.id]} onSetup={() => void startSetup(s.id)} />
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
