import { AlertTriangle, Loader2 } from "lucide-react";
import { useEntrance } from "../shell/useEntrance";
import { useModal, usePanelRef } from "../shell/useModal";
import { useTools } from "../state/ToolsProvider";
import type { DiagnosticIssue } from "../state/types";
import "../styles/dialog.css";
import "../styles/precheck.css";

interface Props {
  issues: DiagnosticIssue[] | null;
  launching: boolean;
  cancelPrecheck: () => void;
  launchAnyway: () => Promise<void>;
  fixAndLaunch: () => Promise<void>;
}

/** Problems found before a launch; shown only while the provider holds some. */
export function PrecheckDialog() {
  const t = useTools();
  return <PrecheckPanel issues={t.precheckIssues} launching={t.launching} cancelPrecheck={t.cancelPrecheck} launchAnyway={t.launchAnyway} fixAndLaunch={t.fixAndLaunch} />;
}

export function PrecheckPanel({ issues, launching, cancelPrecheck, launchAnyway, fixAndLaunch }: Props) {
  const fadeIn = useEntrance("pv-fade");
  const popIn = useEntrance("pv-pop");
  const [panel, panelRef] = usePanelRef<HTMLDivElement>(popIn);
  useModal(panel, Boolean(issues && issues.length > 0), () => !launching && cancelPrecheck());
  if (!issues || issues.length === 0) return null;
  const fixable = issues.some((i) => i.fixable);

  return (
    <div className="dialog-backdrop precheck-layer" ref={fadeIn} data-testid="precheck-backdrop" onClick={(e) => e.target === e.currentTarget && !launching && cancelPrecheck()}>
      <div className="dialog precheck" ref={panelRef} role="dialog" aria-modal="true" aria-label="启动前检查" data-modal tabIndex={-1}>
        <header className="dialog-head precheck-head">
          <AlertTriangle size={20} />
          <div>
            <div className="precheck-title">启动前检查</div>
            <div className="precheck-sub">发现 {issues.length} 项可能导致「连不上 / 连到别处」的问题</div>
          </div>
        </header>
        <div className="dialog-body pulse-scroll">
          {issues.map((i) => (
            <div key={i.id} className={`issue-card${i.severity === "high" ? " high" : ""}`} data-issue={i.id}>
              <div className="issue-title">
                {i.title}
                {i.fixable && <span className="badge-ok">可修复</span>}
              </div>
              <div className="issue-detail">{i.detail}</div>
            </div>
          ))}
          <div className="precheck-note">「修复并启动」只动我们管理的工具、不碰其它软件；每项修复前都会自动备份，可随时还原。</div>
        </div>
        <footer className="dialog-foot">
          <span className="gap" />
          <button className="btn" disabled={launching} onClick={cancelPrecheck}>
            取消
          </button>
          <button className="btn" disabled={launching} onClick={() => void launchAnyway()}>
            仍然启动
          </button>
          {fixable && (
            <button className="btn primary" disabled={launching} onClick={() => void fixAndLaunch()}>
              {launching && <Loader2 size={13} className="spin" />}
              修复并启动
            </button>
          )}
        </footer>
      </div>
    </div>
  );
}
