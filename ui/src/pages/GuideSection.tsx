import type { ReactNode } from "react";

export function GuideSection({ label, children }: { label: string; children: ReactNode }) {
  return (
    <section className="guide-section">
      <div className="guide-label mono">{label}</div>
      {children}
    </section>
  );
}
