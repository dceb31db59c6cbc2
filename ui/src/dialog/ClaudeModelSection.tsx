import { ClaudeRoleEditor } from "../claude/ClaudeRoleEditor";
import { useTools } from "../state/ToolsProvider";

/** Claude Code's model part: the role editor over the provider's rows and switches. */
export function ClaudeModelSection() {
  const t = useTools();
  const onFetch = async () => {
    if (t.apiKey.trim() === "") return t.showToast({ kind: "err", msg: "请先填写密钥" });
    const { catalog, source, problem } = await t.fetchModels();
    const count = catalog?.all.length ?? 0;
    if (count > 0 && source === "relay") {
      t.showToast({ kind: "ok", msg: `已获取 ${count} 个模型，可下拉选择或直接输入` });
    } else if (count > 0) {
      // Say whose list it is: the public one need not match what the key may use.
      const why = problem ? `中转没有提供模型列表（${problem}），` : "";
      t.showToast({ kind: "ok", msg: `${why}已改用公开价格表中的 ${count} 个模型，可下拉选择或直接输入` });
    } else {
      t.showToast({ kind: "err", msg: problem ? `获取模型列表失败：${problem}，可直接输入模型名` : "获取模型列表失败，可直接输入模型名" });
    }
  };
  return (
    <ClaudeRoleEditor
      roles={t.claudeRoles}
      onChange={t.setClaudeRole}
      onFillAll={t.fillClaudeRoles}
      extras={t.claudeExtras}
      onExtrasChange={t.setClaudeExtras}
      maskedSettings={t.claudeMaskedSettings}
      availableModels={t.activeModelChoices}
      onFetchModels={onFetch}
    />
  );
}
