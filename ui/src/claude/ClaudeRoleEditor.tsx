import { Loader2, RefreshCw } from "lucide-react";
import { useState } from "react";
import {
  mappedClaudeRoles,
  type ClaudeRole,
  type ClaudeRoleMappingInput,
  type ClaudeSettingsExtrasInput,
} from "../catalog/claudeRoles";
import { ClaudeSettingsPanel } from "./ClaudeSettingsPanel";
import { ContextToggle } from "./ContextToggle";
import { maskSettingsSecrets } from "./maskSettingsSecrets";
import { ModelCombo } from "./ModelCombo";
import "../styles/claude.css";

export const claudeRoleLabels: Record<ClaudeRole, string> = {
  default: "Default",
  sonnet: "Sonnet",
  opus: "Opus",
  fable: "Fable",
  haiku: "Haiku",
  subagent: "Subagent",
};

interface Props {
  roles: ClaudeRoleMappingInput[];
  onChange: (role: ClaudeRole, change: Partial<ClaudeRoleMappingInput>) => void;
  onFillAll: (model: string) => void;
  extras: ClaudeSettingsExtrasInput;
  onExtrasChange: (change: Partial<ClaudeSettingsExtrasInput>) => void;
  maskedSettings: unknown;
  availableModels: string[];
  onFetchModels: () => Promise<void>;
}

/** The model that "一键设置" copies: the first filled grid row, else the first offered model. */
export function fillModel(roles: ClaudeRoleMappingInput[], availableModels: string[]): string | undefined {
  for (const role of mappedClaudeRoles) {
    const model = roles.find((r) => r.role === role)?.model.trim();
    if (model) return model;
  }
  return availableModels[0];
}

export function ClaudeRoleEditor(p: Props) {
  const [fetching, setFetching] = useState(false);
  const fill = fillModel(p.roles, p.availableModels);
  const row = (role: ClaudeRole) => p.roles.find((r) => r.role === role);
  const fallback = row("default");

  const fetchModels = async () => {
    if (fetching) return;
    setFetching(true);
    try {
      await p.onFetchModels();
    } finally {
      setFetching(false);
    }
  };

  return (
    <div className="role-editor" data-testid="claude-roles">
      <div className="editor-head">
        <div>
          <div className="caption">模型映射</div>
          <div className="hint">显示名称只影响 /model 菜单；1M 只是给 Claude Code 的上下文能力声明。</div>
        </div>
        <div className="editor-links">
          <button type="button" className="link-btn" disabled={fill === undefined} onClick={() => fill !== undefined && p.onFillAll(fill)}>
            一键设置
          </button>
          <button type="button" className="link-btn" disabled={fetching} onClick={() => void fetchModels()}>
            {fetching ? <Loader2 size={12} className="spin" /> : <RefreshCw size={12} />}
            {fetching ? "获取中..." : "获取模型列表"}
          </button>
        </div>
      </div>

      <div className="role-grid">
        <div className="role-grid-head">
          <span>模型角色</span>
          <span>显示名称</span>
          <span>实际请求模型</span>
          <span>声明支持 1M</span>
        </div>
        {mappedClaudeRoles.map((role) => {
          const r = row(role);
          if (!r) return null;
          const subagent = role === "subagent";
          return (
            <div className="role-line" key={role}>
              <span className="role-label">{claudeRoleLabels[role]}</span>
              {subagent ? (
                <input className="input dimmed" aria-label="Subagent 显示名称" disabled placeholder="不显示在 /model 菜单" value="" readOnly />
              ) : (
                <input
                  className="input"
                  aria-label={`${role} 显示名称`}
                  spellCheck={false}
                  value={r.displayName}
                  onChange={(e) => p.onChange(role, { displayName: e.target.value })}
                />
              )}
              <ModelCombo
                value={r.model}
                options={p.availableModels}
                ariaLabel={`${role} 实际请求模型`}
                onChange={(model) => p.onChange(role, { model })}
              />
              <ContextToggle checked={r.use1mContext} onChange={(on) => p.onChange(role, { use1mContext: on })} />
            </div>
          );
        })}
      </div>

      {fallback && (
        <div className="field">
          <div className="caption">默认兜底模型</div>
          <div className="fallback-line">
            <ModelCombo
              value={fallback.model}
              options={p.availableModels}
              ariaLabel="默认兜底模型"
              placeholder="官方端点可留空"
              onChange={(model) => p.onChange("default", { model })}
            />
            <ContextToggle checked={fallback.use1mContext} onChange={(on) => p.onChange("default", { use1mContext: on })} />
          </div>
          <div className="hint">
            用于未明确落到 Sonnet、Opus、Fable、Haiku 角色的请求。使用第三方/中转端时建议填写：否则这些请求（含 Haiku 后台子任务）会以原始 Claude 模型名透传给上游，可能因上游无此模型而报错。官方端点可留空。
          </div>
        </div>
      )}

      <div className="field">
        <div className="caption">自定义 User Agent</div>
        <input
          className="input mono"
          aria-label="自定义 User Agent"
          spellCheck={false}
          placeholder="可选，写入 CLAUDE_CODE_USER_AGENT"
          value={p.extras.userAgent}
          onChange={(e) => p.onExtrasChange({ userAgent: e.target.value })}
        />
      </div>

      <ClaudeSettingsPanel extras={p.extras} onChange={p.onExtrasChange} maskedSettings={maskSettingsSecrets(p.maskedSettings)} />
    </div>
  );
}
