import { useState } from "react";
import type { ClaudeSettingsExtrasInput } from "../catalog/claudeRoles";
import { CheckOption } from "./CheckOption";

type Flag = "hideAiAttribution" | "teammates" | "toolSearch" | "alwaysThinking" | "disableAutoUpdater";

const switches: { key: Flag; label: string }[] = [
  { key: "hideAiAttribution", label: "隐藏 AI 署名" },
  { key: "teammates", label: "Teammates 模式" },
  { key: "toolSearch", label: "启用 Tool Search" },
  { key: "alwaysThinking", label: "最大强度思考" },
  { key: "disableAutoUpdater", label: "禁用自动升级" },
];

const skeleton = "{\n  \n}";

interface Props {
  extras: ClaudeSettingsExtrasInput;
  onChange: (change: Partial<ClaudeSettingsExtrasInput>) => void;
  maskedSettings: unknown;
}

export function ClaudeSettingsPanel({ extras, onChange, maskedSettings }: Props) {
  const [indented, setIndented] = useState(true);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState("");

  const openEditor = () => {
    setDraft(extras.commonConfig || skeleton);
    setEditing(true);
  };
  const view = JSON.stringify(maskedSettings ?? {}, null, indented ? 2 : undefined) ?? "{}";

  return (
    <div className="settings-panel">
      <div className="editor-head">
        <span className="caption">配置 JSON</span>
        <button type="button" className="link-btn" onClick={() => setIndented(!indented)}>
          格式化
        </button>
      </div>
      <div className="switch-row">
        {switches.map((s) => (
          <CheckOption key={s.key} checked={extras[s.key]} label={s.label} onToggle={() => onChange({ [s.key]: !extras[s.key] })} />
        ))}
        <span className="common-group">
          <CheckOption checked={extras.applyCommon} label="应用通用配置" onToggle={() => onChange({ applyCommon: !extras.applyCommon })} />
          <button type="button" className="btn small" onClick={openEditor}>
            编辑通用配置
          </button>
        </span>
      </div>
      {editing && (
        <div className="common-box">
          <div className="caption">合并进 ~/.claude/settings.json 的额外 JSON（仅已有键）</div>
          <textarea
            className="input mono"
            aria-label="通用配置"
            rows={6}
            spellCheck={false}
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
          />
          <div className="box-actions">
            <button type="button" className="btn" onClick={() => setEditing(false)}>
              取消
            </button>
            <button
              type="button"
              className="btn primary"
              onClick={() => {
                onChange({ commonConfig: draft, applyCommon: true });
                setEditing(false);
              }}
            >
              保存
            </button>
          </div>
        </div>
      )}
      <pre className="settings-view mono pulse-scroll" data-testid="settings-view">
        {view}
      </pre>
    </div>
  );
}
