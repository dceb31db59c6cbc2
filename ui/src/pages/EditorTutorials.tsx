import { ChevronDown } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { toolDefinitions } from "../catalog/tools";
import { useTools } from "../state/ToolsProvider";
import { ToolIcon } from "../tools/ToolIcon";
import { GuideSection } from "./GuideSection";

const tutorials = toolDefinitions.filter((d) => d.tutorial);

export function EditorTutorials() {
  const { tutorialTarget, setTutorialTarget } = useTools();
  const [open, setOpen] = useState<string | null>(null);
  const rows = useRef(new Map<string, HTMLDivElement>());
  const scrollTo = useRef<string | null>(null);

  // A tutorial opened from the configuration dialog: open its row, then scroll.
  useEffect(() => {
    if (!tutorialTarget) return;
    const known = tutorials.some((d) => d.id === tutorialTarget);
    setOpen(known ? tutorialTarget : null);
    scrollTo.current = known ? tutorialTarget : null;
    setTutorialTarget(null);
  }, [tutorialTarget, setTutorialTarget]);

  useEffect(() => {
    if (!open || scrollTo.current !== open) return;
    scrollTo.current = null;
    rows.current.get(open)?.scrollIntoView?.({ behavior: "smooth", block: "start" });
  }, [open]);

  if (tutorials.length === 0) return null;
  return (
    <GuideSection label="编辑器接入中转教程">
      <div className="guide-text">
        下面这些编辑器无法在 Parvo 里一键自动配置（产品限制）。多数可手动接入中转，个别（如 Qoder）只能用厂商自带密钥——点开看各自说明即可。
      </div>
      <div className="pv-card tutorial-list">
        {tutorials.map((d) => {
          const isOpen = open === d.id;
          return (
            <div
              key={d.id}
              className="tutorial-row"
              data-tutorial={d.id}
              ref={(el) => {
                if (el) rows.current.set(d.id, el);
                else rows.current.delete(d.id);
              }}
            >
              <button className="tutorial-head" aria-expanded={isOpen} onClick={() => setOpen(isOpen ? null : d.id)}>
                <span className="icon-tile status-icon">
                  <ToolIcon id={d.id} className="status-icon-img" pngFallback={false} />
                </span>
                <span className="tutorial-name">{d.name}</span>
                <ChevronDown size={16} className={`chevron${isOpen ? " up" : ""}`} />
              </button>
              {isOpen && d.tutorial && (
                <div className="tutorial-body">
                  <ol className="tutorial-steps">
                    {d.tutorial.steps.map((step, i) => (
                      <li key={i}>
                        <span className="step-badge">{i + 1}</span>
                        {step.includes("\n") ? <pre className="step-pre mono">{step}</pre> : <span>{step}</span>}
                      </li>
                    ))}
                  </ol>
                  {d.tutorial.note && <div className="tutorial-note">{d.tutorial.note}</div>}
                </div>
              )}
            </div>
          );
        })}
      </div>
    </GuideSection>
  );
}
