import { useEffect, useState } from "react";
import { pageEntries, type PageId } from "../catalog/pages";
import { PrecheckDialog } from "../dialog/PrecheckDialog";
import { ToolConfigDialog } from "../dialog/ToolConfigDialog";
import { SettingsDialog } from "../settings/SettingsDialog";
import { useTools } from "../state/ToolsProvider";
import { ToolsPage } from "../tools/ToolsPage";
import { PageBody } from "./PageBody";
import { TitleBar } from "./TitleBar";
import { ToastBanner } from "./ToastBanner";
import { useMaximized } from "./useMaximized";

export function AppShell() {
  const { toast, dismissToast, pendingPage, clearPendingPage } = useTools();
  const [page, setPage] = useState<PageId>("apps");
  const [settingsOpen, setSettingsOpen] = useState(false);
  const maximized = useMaximized();

  useEffect(() => {
    document.documentElement.classList.toggle("window-maximized", maximized);
  }, [maximized]);

  useEffect(() => {
    if (pendingPage) {
      setPage(pendingPage);
      clearPendingPage();
    }
  }, [pendingPage, clearPendingPage]);

  const entry = pageEntries.find((p) => p.id === page);
  return (
    <div className={`shell pv-glow${maximized ? " maximized" : ""}`}>
      <TitleBar activePage={page} onPageChange={setPage} onSettingsClick={() => setSettingsOpen(true)} />
      <main className="main-area">
        {page === "apps" ? (
          <ToolsPage />
        ) : (
          <>
            <div className="page-header">
              <span className="cjk-title">{entry?.label}</span>
              <span className="page-kicker">{entry?.kicker}</span>
            </div>
            <div className="page-scroll pulse-scroll">
              <PageBody page={page} />
            </div>
          </>
        )}
      </main>
      {page === "apps" && <ToolConfigDialog />}
      <PrecheckDialog />
      <SettingsDialog isOpen={settingsOpen} onClose={() => setSettingsOpen(false)} />
      <ToastBanner toast={toast} onDismiss={dismissToast} />
    </div>
  );
}
