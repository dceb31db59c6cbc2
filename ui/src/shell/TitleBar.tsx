import { Maximize2, Minimize2, Minus, Settings, X } from "lucide-react";
import type { MouseEvent } from "react";
import { appWindow } from "../bridge";
import { pageEntries, type PageId } from "../catalog/pages";
import { appVersion } from "./version";
import { useMaximized } from "./useMaximized";

interface Props {
  activePage: PageId;
  onPageChange: (page: PageId) => void;
  onSettingsClick: () => void;
}

function ignore(p: Promise<unknown>) {
  p.catch(() => undefined);
}

async function restore() {
  await appWindow.unmaximize();
  await appWindow.setSize(1160, 680);
  await appWindow.center();
}

export function TitleBar({ activePage, onPageChange, onSettingsClick }: Props) {
  const maximized = useMaximized();

  const onMouseDown = (e: MouseEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    if ((e.target as HTMLElement).closest("button")) return;
    e.preventDefault();
    ignore(appWindow.startDragging());
  };

  return (
    <header className="titlebar" onMouseDown={onMouseDown} data-testid="titlebar">
      <div className="brand-tile">P</div>
      <span className="brand-mark">Parvo</span>
      <span className="version-chip">v{appVersion}</span>
      <nav className="nav">
        {pageEntries.map((p) => (
          <button key={p.id} className={p.id === activePage ? "active" : ""} onClick={() => onPageChange(p.id)}>
            {p.label}
          </button>
        ))}
      </nav>
      <div className="window-buttons">
        <button title="设置" aria-label="设置" onClick={onSettingsClick}>
          <Settings size={14} />
        </button>
        <button title="最小化" aria-label="最小化" onClick={() => ignore(appWindow.minimize())}>
          <Minus size={15} />
        </button>
        <button
          title="最大化"
          aria-label="最大化"
          data-maximized={maximized}
          onClick={() => ignore(maximized ? restore() : appWindow.maximize())}
        >
          {maximized ? <Minimize2 size={14} /> : <Maximize2 size={14} />}
        </button>
        <button className="close" title="关闭" aria-label="关闭" onClick={() => ignore(appWindow.destroy())}>
          <X size={15} />
        </button>
      </div>
    </header>
  );
}
