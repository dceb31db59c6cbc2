import { ChevronDown } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { createPortal } from "react-dom";

interface Props {
  value: string;
  options: string[];
  onChange: (text: string) => void;
  ariaLabel: string;
  placeholder?: string;
}

const listGap = 4;
const roomWanted = 120; // below this the list opens upwards, where there is more room

/**
 * Where the list goes: under the field (or over it when the window has more
 * room there), in window coordinates. The list is drawn outside the dialog's
 * scrolling body, which would clip it to a row or two.
 */
function placeUnder(field: HTMLElement): CSSProperties {
  const r = field.getBoundingClientRect();
  const below = window.innerHeight - r.bottom - 2 * listGap;
  const above = r.top - 2 * listGap;
  const up = below < roomWanted && above > below;
  const room = Math.max(0, up ? above : below);
  return {
    left: r.left,
    width: r.width,
    maxHeight: `min(11rem, ${room}px)`,
    ...(up ? { bottom: window.innerHeight - r.top + listGap } : { top: r.bottom + listGap }),
  };
}

/** A free text field with a filtering list; a typed value never has to match. */
export function ModelCombo({ value, options, onChange, ariaLabel, placeholder }: Props) {
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<CSSProperties>({});
  const root = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node;
      if (!root.current?.contains(target) && !list.current?.contains(target)) setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);

  useLayoutEffect(() => {
    if (!open) return;
    const follow = () => {
      if (root.current) setPlace(placeUnder(root.current));
    };
    follow();
    // The body scrolls under the field and the window can be resized.
    window.addEventListener("resize", follow);
    document.addEventListener("scroll", follow, true);
    return () => {
      window.removeEventListener("resize", follow);
      document.removeEventListener("scroll", follow, true);
    };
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
        ref={field}
        aria-expanded={open}
        onChange={(e) => {
          onChange(e.target.value);
          setOpen(true);
        }}
        onFocus={() => setOpen(true)}
        // Focus gone elsewhere (Tab to the next field): its list goes too, or
        // lists of several fields stack over the one in use.
        onBlur={() => setOpen(false)}
        onKeyDown={(e) => {
          if (e.key === "Escape" && open) {
            e.stopPropagation(); // the list is the topmost: the dialog stays
            setOpen(false);
          }
        }}
      />
      <button
        type="button"
        className="combo-arrow"
        aria-label="打开模型列表"
        tabIndex={-1}
        // The field keeps the focus, so its list stays tied to it.
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => {
          field.current?.focus();
          setOpen(!open);
        }}
      >
        <ChevronDown size={13} />
      </button>
      {open &&
        createPortal(
          <div
            className="combo-list pulse-scroll"
            role="listbox"
            aria-label={ariaLabel}
            ref={list}
            style={place}
            // A press on the list (its scroll bar too) leaves the focus in the field.
            onMouseDown={(e) => e.preventDefault()}
          >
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
                  onClick={() => {
                    onChange(o);
                    setOpen(false);
                  }}
                >
                  {o}
                </div>
              ))
            )}
          </div>,
          document.body,
        )}
    </div>
  );
}
