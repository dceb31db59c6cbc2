import { Download } from "lucide-react";
import { useTools } from "../state/ToolsProvider";

/**
 * Claude Code's model part. The role mapping editor is not part of this
 * build yet; the model-list action it carries is.
 */
export function ClaudeModelSection() {
  const { apiKey, fetchModels, showToast } = useTools();
  const onFetch = async () => {
    if (apiKey.trim() === "") return showToast({ kind: "err", msg: "请先填写密钥" });
    const catalog = await fetchModels();
    if (catalog && catalog.all.length > 0) showToast({ kind: "ok", msg: `已获取 ${catalog.all.length} 个模型，可下拉选择或直接输入` });
    else showToast({ kind: "err", msg: "获取模型列表失败，可直接输入模型名" });
  };
  return (
    <div className="field placeholder-panel" data-testid="claude-roles">
      <button className="btn" onClick={() => void onFetch()}>
        <Download size={13} />
        获取模型列表
      </button>
    </div>
  );
}
