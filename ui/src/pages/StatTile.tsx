export function StatTile({ label, value, accent }: { label: string; value: number; accent: boolean }) {
  return (
    <div className="stat-tile pv-card">
      <div className={`stat-value${accent ? " accent" : ""}`}>{value}</div>
      <div className="stat-label">{label}</div>
    </div>
  );
}
