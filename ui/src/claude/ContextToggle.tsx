export function ContextToggle({ checked, onChange }: { checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label="声明支持 1M"
      className={`ctx-toggle${checked ? " on" : ""}`}
      onClick={() => onChange(!checked)}
    >
      1M
    </button>
  );
}
