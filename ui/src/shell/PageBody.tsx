import type { PageId } from "../catalog/pages";
import { GuidePage } from "../pages/GuidePage";
import { OverviewPage } from "../pages/OverviewPage";
import { RuntimePage } from "../pages/RuntimePage";

export function PageBody({ page }: { page: PageId }) {
  if (page === "news") return <OverviewPage />;
  if (page === "localLlm") return <RuntimePage />;
  if (page === "courses") return <GuidePage />;
  return null;
}
