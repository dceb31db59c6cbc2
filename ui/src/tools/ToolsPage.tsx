import { RefreshCw, Search } from "lucide-react";
import { categoryTabs } from "../catalog/pages";
import { findToolDefinition } from "../catalog/tools";
import { useTools } from "../state/ToolsProvider";
import { counterText, visibleTools } from "./filterTools";
import { ToolCard } from "./ToolCard";
import "../styles/tools.css";

export function ToolsPage() {
  const { tools, isScanning, refresh, selectedTool, selectTool, installing, install, repairTool, activeCategory, setActiveCategory, query, setQuery } =
    useTools();
  const shown = visibleTools(tools, activeCategory, query);
  const placeholders = isScanning && tools.length === 0;

  return (
    <div className="tools-page">
      <div className="tool-row">
        {categoryTabs.map((t) => (
          <button key={t.key} className={`tab${t.key === activeCategory ? " active" : ""}`} onClick={() => setActiveCategory(t.key)}>
            {t.label}
          </button>
        ))}
        <span className="counter">{counterText(tools)}</span>
        <label className="search">
          <Search size={14} />
          <input spellCheck={false} placeholder="搜索工具…" value={query} onChange={(e) => setQuery(e.target.value)} />
        </label>
        <button className="refresh" disabled={isScanning} onClick={() => void refresh()}>
          <RefreshCw size={13} className={isScanning ? "spin" : ""} />
          {isScanning ? "扫描中…" : "刷新"}
        </button>
      </div>
      <div className="grid-scroll pulse-scroll">
        <div className="tool-grid">
          {placeholders
            ? Array.from({ length: 6 }, (_, i) => <div key={i} className="card-skeleton skeleton" data-testid="card-placeholder" />)
            : shown.map((t, i) => (
                <ToolCard
                  key={t.id}
                  tool={t}
                  index={i}
                  selected={t.id === selectedTool}
                  installing={t.id === installing}
                  advanced={Boolean(findToolDefinition(t.id)?.advanced)}
                  onSelect={() => selectTool(t.id)}
                  onInstall={() => void install(t.id)}
                  onRepair={() => void repairTool(t.id)}
                />
              ))}
        </div>
        {!isScanning && shown.length === 0 && <div className="empty-text">没有匹配的工具</div>}
      </div>
    </div>
  );
}
