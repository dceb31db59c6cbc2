import { RefreshCw, Search } from "lucide-react";
import { useRef } from "react";
import { categoryTabs } from "../catalog/pages";
import { findToolDefinition } from "../catalog/tools";
import { typingSettled } from "../shell/typingSettled";
import { useTools } from "../state/ToolsProvider";
import { counterText, visibleTools } from "./filterTools";
import { ToolCard } from "./ToolCard";
import "../styles/tools.css";

export function ToolsPage() {
  const { tools, isScanning, refresh, selectedTool, selectTool, installing, install, repairTool, activeCategory, setActiveCategory, query, setQuery } =
    useTools();
  const shown = visibleTools(tools, activeCategory, query);
  const placeholders = isScanning && tools.length === 0;
  const latest = useRef({ tools, activeCategory, query });
  latest.current = { tools, activeCategory, query };

  // A card pressed right after typing in the search field may have been
  // pressed before the last keys arrived: its action waits for them, and
  // runs only if the search as it stands still shows the card.
  const onCard = async (id: string, action: (id: string) => unknown) => {
    const typing = typingSettled();
    if (typing) {
      await typing;
      const now = latest.current;
      if (!visibleTools(now.tools, now.activeCategory, now.query).some((t) => t.id === id)) return;
    }
    action(id);
  };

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
                  onSelect={() => void onCard(t.id, selectTool)}
                  onInstall={() => void onCard(t.id, install)}
                  onRepair={() => void onCard(t.id, repairTool)}
                />
              ))}
        </div>
        {!isScanning && shown.length === 0 && <div className="empty-text">没有匹配的工具</div>}
      </div>
    </div>
  );
}
