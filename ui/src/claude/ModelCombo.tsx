import { ChevronDown } from "lucide-react";
import { useEffect, useId, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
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
  // The row the arrow keys are on; -1 before the first arrow press.
  const [active, setActive] = useState(-1);
  const listId = useId();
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
  const current = open && active >= 0 && active < shown.length ? active : -1;

  useEffect(() => {
    if (current >= 0) document.getElementById(`${listId}-${current}`)?.scrollIntoView({ block: "nearest" });
  }, [current, listId]);

  const show = (on: boolean) => {
    setOpen(on);
    setActive(-1);
  };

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
        aria-controls={open ? listId : undefined}
        aria-activedescendant={current >= 0 ? `${listId}-${current}` : undefined}
        onChange={(e) => {
          onChange(e.target.value);
          show(true);
        }}
        onFocus={() => show(true)}
        // Focus gone elsewhere (Tab to the next field): its list goes too, or
        // lists of several fields stack over the one in use.
        onBlur={() => show(false)}
        onKeyDown={(e) => {
          if (e.key === "Escape" && open) {
            e.stopPropagation(); // the list is the topmost: the dialog stays
            show(false);
          } else if ((e.key === "ArrowDown" || e.key === "ArrowUp") && shown.length > 0) {
            e.preventDefault(); // the caret stays where it is
            const last = shown.length - 1;
            setOpen(true);
            if (e.key === "ArrowDown") setActive(current < 0 ? 0 : Math.min(current + 1, last));
            else setActive(current < 0 ? last : Math.max(current - 1, 0));
          } else if (e.key === "Enter" && current >= 0) {
            e.preventDefault();
            onChange(shown[current]);
            show(false);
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
          show(!open);
        }}
      >
        <ChevronDown size={13} />
      </button>
      {open &&
        createPortal(
          <div
            className="combo-list pulse-scroll"
            role="listbox"
            id={listId}
            aria-label={ariaLabel}
            ref={list}
            // Part of the dialog, though drawn beside it: not shut with the page behind.
            data-over-modal
            style={place}
            // A press on the list (its scroll bar too) leaves the focus in the field.
            onMouseDown={(e) => e.preventDefault()}
          >
            {options.length === 0 ? (
              <div className="combo-empty">先点「获取模型列表」，也可直接输入</div>
            ) : shown.length === 0 ? (
              <div className="combo-empty">无匹配，将使用当前输入</div>
            ) : (
              shown.map((o, i) => (
                <div
                  key={o}
                  id={`${listId}-${i}`}
                  role="option"
                  aria-selected={o === value}
                  className={`combo-option mono${o === value ? " active" : ""}${i === current ? " keyed" : ""}`}
                  onClick={() => {
                    onChange(o);
                    show(false);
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
