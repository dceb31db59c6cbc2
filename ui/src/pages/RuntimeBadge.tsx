const badges: Record<string, { color: string; glyph: string }> = {
  node: { color: "#3C873A", glyph: "N" },
  python: { color: "#3776AB", glyph: "Py" },
  go: { color: "#00A6D6", glyph: "Go" },
  rust: { color: "#B7531F", glyph: "R" },
  winget: { color: "#4C5563", glyph: "W" },
};

export function runtimeBadge(id: string, name: string): { color: string; glyph: string } {
  return badges[id] ?? { color: "#6B7280", glyph: Array.from(name)[0] ?? "" };
}

export function RuntimeBadge({ id, name }: { id: string; name: string }) {
  const b = runtimeBadge(id, name);
  return (
    <div className="runtime-badge" style={{ background: b.color }} aria-hidden>
      {b.glyph}
    </div>
  );
}
