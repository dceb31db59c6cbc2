import { ExternalLink, Loader2 } from "lucide-react";
import { useTools } from "../state/ToolsProvider";

export function HarnessPanel({ confirming, setConfirming }: { confirming: boolean; setConfirming: (on: boolean) => void }) {
  const { harnessWeb: s, launching, openWebsite, restartHarnessWeb, closeHarnessWeb } = useTools();
  if (!s) return null;
  if (s.state === "starting") {
    return (
      <div className="box warn" data-testid="harness-panel">
        <div className="box-title">
          <Loader2 size={14} className="spin" />
          Harness Web 正在启动
        </div>
        <div>正在等待 127.0.0.1:3080 服务就绪，就绪后会自动打开浏览器，请稍候。</div>
      </div>
    );
  }
  if (s.state === "failed") {
    return (
      <div className="box error" data-testid="harness-panel">
        {s.error}
      </div>
    );
  }
  if (s.state !== "running") return null;
  return (
    <div className={`box ${s.managedByParvo ? "ok" : "warn"}`} data-testid="harness-panel">
      <div className="box-title">{s.managedByParvo ? "Harness Web 已就绪" : "3080 端口上是外部 Harness 服务"}</div>
      <div className="mono">{s.url}</div>
      {s.managedByParvo ? (
        <div className="box-note">Parvo 正在管理此服务。密钥变更后启动会自动重启并应用新密钥。</div>
      ) : (
        <div className="box-note warn-text">检测到外部 Harness 服务。请先在原启动终端停止它，再使用新密钥启动。</div>
      )}
      <div className="box-actions">
        <button className="btn" onClick={() => void openWebsite(s.url)}>
          <ExternalLink size={13} />
          打开 Web UI
        </button>
        {s.managedByParvo && (
          <button className="btn" disabled={launching} onClick={() => void restartHarnessWeb()}>
            {launching && <Loader2 size={13} className="spin" />}
            重启并应用密钥
          </button>
        )}
        <button className="btn" disabled={launching} onClick={() => setConfirming(true)}>
          一键关闭
        </button>
      </div>
      {confirming && (
        <div className="box warn confirm">
          <div className="box-title">确认关闭 Harness Web？</div>
          <div>将终止相关进程并尝试释放 3080 端口，不会删除配置、会话或 API 密钥。</div>
          <div className="box-actions">
            <button
              className="btn danger"
              disabled={launching}
              onClick={() => {
                setConfirming(false);
                void closeHarnessWeb(!s.managedByParvo);
              }}
            >
              确认关闭
            </button>
            <button className="btn" disabled={launching} onClick={() => setConfirming(false)}>
              取消
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
