import { AlertTriangle, CheckCircle2, CheckSquare } from "lucide-react";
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

export function ToastBanner({ toast }: { toast: ToastMessage | null }) {
  if (!toast) return null;
  const ok = toast.kind === "ok";
  return (
    <div className={`toast ${ok ? "ok" : "err"}`} role="status">
      {ok ? <CheckCircle2 size={16} /> : <AlertTriangle size={16} />}
      <span className="toast-text">
        <MessageText msg={toast.msg} />
      </span>
    </div>
  );
}
