import { AlertTriangle, CheckCircle2 } from "lucide-react";
import type { ToastMessage } from "../state/types";

export function ToastBanner({ toast }: { toast: ToastMessage | null }) {
  if (!toast) return null;
  const ok = toast.kind === "ok";
  return (
    <div className={`toast ${ok ? "ok" : "err"}`} role="status">
      {ok ? <CheckCircle2 size={16} /> : <AlertTriangle size={16} />}
      <span className="toast-text">{toast.msg}</span>
    </div>
  );
}
