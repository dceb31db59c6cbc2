import { Check } from "lucide-react";

interface Props {
  checked: boolean;
  disabled?: boolean;
  label: string;
  onToggle: () => void;
}

export function CheckOption({ checked, disabled = false, label, onToggle }: Props) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={checked}
      aria-disabled={disabled}
      className={`check-option${disabled ? " disabled" : ""}`}
      onClick={() => !disabled && onToggle()}
    >
      <span className={`check-box${checked ? " on" : ""}`}>{checked && <Check size={11} strokeWidth={3} />}</span>
      {label}
    </button>
  );
}
