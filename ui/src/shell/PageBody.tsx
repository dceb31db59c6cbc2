import { pageEntries, type PageId } from "../catalog/pages";

/** The overview, runtime and guide pages are not part of this build yet. */
function PlaceholderPanel({ page }: { page: PageId }) {
  const entry = pageEntries.find((p) => p.id === page);
  return <div className="placeholder-panel">{entry?.label}</div>;
}

export function PageBody({ page }: { page: PageId }) {
  if (page === "news" || page === "localLlm" || page === "courses") return <PlaceholderPanel page={page} />;
  return null;
}
