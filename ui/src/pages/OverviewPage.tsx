import { CheckCircle2, Circle } from "lucide-react";
import { useTools } from "../state/ToolsProvider";
import type { ToolRecord } from "../state/types";
import { ToolIcon } from "../tools/ToolIcon";
import { StatTile } from "./StatTile";
import "../styles/pages.css";

export function overviewDetail(t: ToolRecord): string {
  if (!t.installed) return "未安装";
  return t.currentModel || t.version || "已安装";
}

export function OverviewPage() {
  const { tools } = useTools();
  return (
    <div className="page-stack">
      <div className="stat-row">
        <StatTile label="工具总数" value={tools.length} accent={false} />
        <StatTile label="已安装" value={tools.filter((t) => t.installed).length} accent />
        <StatTile label="已接入" value={tools.filter((t) => t.configured).length} accent />
      </div>
      <div className="pv-card status-list" data-testid="status-list">
        {tools.map((t) => (
          <div key={t.id} className="status-line" data-tool={t.id}>
            <div className="icon-tile status-icon">
              <ToolIcon id={t.id} className="status-icon-img" pngFallback={false} />
            </div>
            <span className="status-name">{t.name}</span>
            <span className="status-detail mono">{overviewDetail(t)}</span>
            <span className={`status-state${t.configured ? " on" : ""}`}>
              {t.configured ? <CheckCircle2 size={14} /> : <Circle size={14} />}
              {t.statusText}
            </span>
          </div>
        ))}
      </div>
    </div>
  );
}
