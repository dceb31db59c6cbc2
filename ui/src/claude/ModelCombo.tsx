import { ChevronDown } from "lucide-react";
import { useEffect, useRef, useState } from "react";

interface Props {
  value: string;
  options: string[];
  onChange: (text: string) => void;
  ariaLabel: string;
  placeholder?: string;
}

/** A free text field with a filtering list; a typed value never has to match. */
export function ModelCombo({ value, options, onChange, ariaLabel, placeholder }: Props) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);

  const needle = value.trim().toLowerCase();
  const shown = needle === "" ? options : options.filter((o) => o.toLowerCase().includes(needle));

  return (
    <div className="model-combo" ref={root}>
      <input
        className="input mono"
        aria-label={ariaLabel}
        spellCheck={false}
        placeholder={placeholder ?? "输入或下拉选择"}
        value={value}
        onChange={(e) => {
          onChange(e.target.value);
          setOpen(true);
        }}
        onFocus={() => setOpen(true)}
      />
      <button type="button" className="combo-arrow" aria-label="打开模型列表" tabIndex={-1} onClick={() => setOpen(!open)}>
        <ChevronDown size={13} />
      </button>
      {open && (
        <div className="combo-list pulse-scroll" role="listbox" aria-label={ariaLabel}>
          {options.length === 0 ? (
            <div className="combo-empty">先点「获取模型列表」，也可直接输入</div>
          ) : shown.length === 0 ? (
            <div className="combo-empty">无匹配，将使用当前输入</div>
          ) : (
            shown.map((o) => (
              <div
                key={o}
                role="option"
                aria-selected={o === value}
                className={`combo-option mono${o === value ? " active" : ""}`}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => {
                  onChange(o);
                  setOpen(false);
                }}
              >
                {o}
              </div>
            ))
          )}
        </div>
      )}
    </div>
  );
}
