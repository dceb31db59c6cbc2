import { Loader2 } from "lucide-react";
import type { MouseEvent } from "react";
import { categoryLabel } from "../catalog/pages";
import { findToolDefinition, repairableTools } from "../catalog/tools";
import type { ToolRecord } from "../state/types";
import { cardState } from "./filterTools";
import { ToolIcon } from "./ToolIcon";

interface Props {
  tool: ToolRecord;
  selected: boolean;
  installing: boolean;
  advanced: boolean;
  index: number;
  onSelect: () => void;
  onInstall: () => void;
  onRepair: () => void;
}

export function ToolCard({ tool, selected, installing, advanced, index, onSelect, onInstall, onRepair }: Props) {
  const state = cardState(tool);
  const installed = state !== "missing";
  const desc = findToolDefinition(tool.id)?.desc;
  const sub = categoryLabel(tool.category) + (installed && tool.version ? ` · v${tool.version}` : "");

  const press = (action: () => void) => (e: MouseEvent) => {
    e.stopPropagation();
    if (!installing) action();
  };

  let right;
  if (state === "missing") {
    right = (
      <button className="btn-install cjk-btn" disabled={installing} onClick={press(onInstall)}>
        {installing ? <><Loader2 size={13} className="spin" />安装中…</> : "一键安装"}
      </button>
    );
  } else if (state === "broken" && repairableTools.includes(tool.id)) {
    right = (
      <button className="btn-repair cjk-btn" disabled={installing} onClick={press(onRepair)}>
        {installing ? <><Loader2 size={13} className="spin" />修复中…</> : "修复"}
      </button>
    );
  } else {
    right = <span className="config-link">配置 ›</span>;
  }

  const label = state === "missing" ? "未安装" : state === "broken" ? "已安装但异常" : tool.statusText;

  return (
    <div
      className={`tool-card pv-rise ${installed ? "installed" : "missing"}${selected ? " selected" : ""}`}
      style={{ animationDelay: `${index * 0.04}s` }}
      data-tool={tool.id}
      onClick={installed ? onSelect : undefined}
      // A press leaves the focus where it was: keys typed into the search
      // field just before still reach it.
      onMouseDown={(e) => e.preventDefault()}
    >
      {installed && (
        // The card's own action as a real button laid over the whole card, so
        // Tab reaches it and Enter or Space opens the dialog; its click
        // reaches the card's handler. The repair button sits above it.
        <button type="button" className="card-open" aria-label={`配置 ${tool.name}`} />
      )}
      <div className="card-head">
        <div className="icon-tile">
          <ToolIcon id={tool.id} className={`tool-icon${installed ? "" : " dim"}`} />
        </div>
        <div className="card-titles">
          <div className="card-name">
            <b>{tool.name}</b>
            {advanced && (
              <span className="badge-advanced" title="进阶工具：需要 Rust/Go/Python 等编译环境，安装较慢">
                进阶
              </span>
            )}
          </div>
          <div className="card-sub">{sub}</div>
        </div>
      </div>
      <div className="card-desc">{desc}</div>
      <div className="card-foot">
        <div className={`state ${state}`}>
          <span className="dot" />
          <span>{label}</span>
        </div>
        {right}
      </div>
    </div>
  );
}
