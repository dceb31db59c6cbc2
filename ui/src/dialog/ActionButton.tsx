// A dialog action that can be busy. Busy, it refuses presses but keeps the
// focus: a disabled button drops it to the page body, and the next Tab
// starts over. A mouse press leaves the focus where it was, so that keys
// still on their way reach the field they were typed into.
import type { ButtonHTMLAttributes } from "react";

interface Props extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "disabled" | "onClick" | "onMouseDown"> {
  busy: boolean;
  onPress: () => void;
}

export function ActionButton({ busy, onPress, children, ...rest }: Props) {
  return (
    <button
      {...rest}
      type="button"
      aria-disabled={busy || undefined}
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => {
        if (!busy) onPress();
      }}
    >
      {children}
    </button>
  );
}
