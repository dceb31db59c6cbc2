import { AlertTriangle, CheckCircle2, CheckSquare, X } from "lucide-react";
import { Fragment } from "react";
import type { ToastMessage } from "../state/types";

// "✅" in a message is drawn with the page's own icon: a machine without a
// colour emoji font would draw a box.
const mark = "✅";

function MessageText({ msg }: { msg: string }) {
  const parts = msg.split(mark);
  return (
    <>
      {parts.map((part, i) => (
        <Fragment key={i}>
          {i > 0 && <CheckSquare className="toast-mark" size={14} role="img" aria-label={mark} />}
          {part}
        </Fragment>
      ))}
    </>
  );
}

/** A success that opens with the mark already has the banner's own check. */
function withoutLeadingMark(msg: string): string {
  return msg.startsWith(mark) ? msg.slice(mark.length).trimStart() : msg;
}

export function ToastBanner({ toast, onDismiss }: { toast: ToastMessage | null; onDismiss?: () => void }) {
  if (!toast) return null;
  const ok = toast.kind === "ok";
  return (
    <div className={`toast ${ok ? "ok" : "err"}`} role="status" data-over-modal>
      {ok ? <CheckCircle2 size={16} /> : <AlertTriangle size={16} />}
      <span className="toast-text">
        <MessageText msg={ok ? withoutLeadingMark(toast.msg) : toast.msg} />
      </span>
      {!ok && onDismiss && (
        <button type="button" className="toast-close" aria-label="关闭提示" onClick={onDismiss}>
          <X size={14} />
        </button>
      )}
    </div>
  );
}
