import { AlertTriangle, BookOpen, ExternalLink, FolderOpen, Loader2, Lock, Trash2, X, Zap } from "lucide-react";
import { useEffect, useState } from "react";
import { invoke } from "../bridge";
import { findProvider, hostLabel, relayProviders, firstRelayEndpoint } from "../catalog/relays";
import { useTools, uninstallRefreshMs } from "../state/ToolsProvider";
import { errorText } from "../state/types";
import { useEntrance } from "../shell/useEntrance";
import { useModal, usePanelRef } from "../shell/useModal";
import { ActionButton } from "./ActionButton";
import { ToolIcon } from "../tools/ToolIcon";
import { ClaudeModelSection } from "./ClaudeModelSection";
import { HarnessPanel } from "./HarnessPanel";
import { useConflicts } from "./useConflicts";
import "../styles/dialog.css";

const customUrl = "__custom__";

export function ToolConfigDialog() {
  const t = useTools();
  const {
    selectedTool: id,
    selectedToolStatus: status,
    selectedDefinition: def,
    accessRoute,
    officialAvailable,
    relayBaseUrl,
    apiKey,
    activeModelChoices,
    selectedModel,
    testing,
    applying,
    launching,
  } = t;
  const { conflicts, clearing, clearAll } = useConflicts(def ? id : null);
  const [armed, setArmed] = useState(false);
  const [uninstalling, setUninstalling] = useState(false);
  const [confirmClose, setConfirmClose] = useState(false);
  const fadeIn = useEntrance("pv-fade");
  const popIn = useEntrance("pv-pop");
  const [panel, panelRef] = usePanelRef<HTMLDivElement>(popIn);
  // Escape takes down the topmost layer: the close confirmation, else the dialog.
  useModal(panel, Boolean(id && def), () => (confirmClose ? setConfirmClose(false) : t.closeTool()));

  useEffect(() => {
    setArmed(false);
    setConfirmClose(false);
  }, [id]);

  const loadRoles = t.loadClaudeRolesFromConfig;
  useEffect(() => {
    if (id === "claude") void loadRoles();
  }, [id, accessRoute, loadRoles]);

  if (!id || !def) return null;

  const provider = findProvider(accessRoute);
  const velmarEndpoints = relayProviders[0].endpoints;
  const presetIndex = velmarEndpoints.indexOf(relayBaseUrl);
  const editor = Boolean(def.noModelConfig);

  const uninstall = async () => {
    if (!armed) return setArmed(true);
    setUninstalling(true);
    try {
      await invoke("uninstall_tool", { toolId: id });
      t.showToast({ kind: "ok", msg: "已打开卸载窗口，完成后回主界面点「刷新」" });
      t.closeTool();
      setTimeout(() => void t.refresh().catch(() => undefined), uninstallRefreshMs);
    } catch (e) {
      t.showToast({ kind: "err", msg: `卸载失败：${errorText(e)}` });
    } finally {
      setUninstalling(false);
      setArmed(false);
    }
  };

  const subline = editor ? def.desc : `版本 ${status?.version || "-"} · ${status?.configPath || "-"}`;

  return (
    <div className="dialog-backdrop" ref={fadeIn} onClick={(e) => e.target === e.currentTarget && t.closeTool()} data-testid="dialog-backdrop">
      <div
        className="dialog"
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-label={status?.name ?? def.name}
        data-modal
        tabIndex={-1}
        style={{ width: id === "claude" ? 680 : 500 }}
      >
        <header className="dialog-head">
          <div className="icon-tile dialog-icon">
            <ToolIcon id={id} className="tool-icon" />
          </div>
          <div className="dialog-titles">
            <div className="dialog-title">
              <b>{status?.name ?? def.name}</b>
              {status?.configured && <span className="badge-ok">已接入</span>}
            </div>
            <div className="dialog-sub">{subline}</div>
          </div>
          <button className="icon-btn" aria-label="关闭对话框" onClick={t.closeTool}>
            <X size={16} />
          </button>
        </header>

        <div className="dialog-body pulse-scroll">
          {id === "deepseekharness" && <HarnessPanel confirming={confirmClose} setConfirming={setConfirmClose} />}

          {conflicts.length > 0 && (
            <div className="box warn" data-testid="conflicts">
              <div className="box-title">
                <AlertTriangle size={14} />
                检测到会覆盖中转的系统环境变量
              </div>
              <div>
                你电脑里设了 <span className="mono">{conflicts.join("、")}</span>
                ，它优先级最高、会盖掉 Parvo 写的配置，导致这个工具连不上或连到别处。建议清除（清除前自动备份到 ~/.parvo/）。若是你自己特意设的，可忽略。
              </div>
              <div className="box-actions">
                <button className="btn warn-btn" disabled={clearing} onClick={() => void clearAll()}>
                  {clearing && <Loader2 size={13} className="spin" />}
                  一键清除（{conflicts.length}）
                </button>
              </div>
            </div>
          )}

          {editor && def.tutorial ? (
            <div className="box tutorial">
              <div className="box-title">这是编辑器，接入中转分几步</div>
              <div className="box-note">{def.tutorial.note}</div>
              <button className="btn wide" onClick={() => t.openTutorial(id)}>
                <BookOpen size={14} />
                查看完整配置教程（共 {def.tutorial.steps.length} 步）
              </button>
            </div>
          ) : (
            <>
              {id === "claudedesktop" && (
                <div className="box note">
                  写入后<b>重启 Claude 桌面端</b>生效。下面可选模型会全部进桌面端的模型选择器， 输入框里的是默认模型；想换一批型号，改完再点一次下方按钮即可。
                </div>
              )}

              <div className="field">
                <div className="caption">接入线路（不同中转需用各自的密钥）</div>
                <div className="route-tabs" role="tablist">
                  {relayProviders.map((p) => (
                    <button key={p.id} role="tab" aria-selected={accessRoute === p.id} className={accessRoute === p.id ? "active" : ""} onClick={() => t.setAccessRoute(p.id)}>
                      {p.label}
                    </button>
                  ))}
                  {officialAvailable && (
                    <button role="tab" aria-selected={accessRoute === "official"} className={accessRoute === "official" ? "active" : ""} onClick={() => t.setAccessRoute("official")}>
                      官方接口
                    </button>
                  )}
                </div>
              </div>

              {accessRoute === "official" && def.official && (
                <div className="readonly-line">
                  <Lock size={13} />
                  <span className="mono">{def.official.baseUrl}</span>
                </div>
              )}

              {accessRoute === "velmar" && (
                <div className="field">
                  <div className="caption">Velmar域名线路（可选择预设或自定义 URL）</div>
                  <select
                    aria-label="线路"
                    value={presetIndex >= 0 ? relayBaseUrl : customUrl}
                    onChange={(e) => e.target.value !== customUrl && t.setRelayBaseUrl(e.target.value)}
                  >
                    {velmarEndpoints.map((u, i) => (
                      <option key={u} value={u}>
                        线路{i + 1} · {hostLabel(u)}
                      </option>
                    ))}
                    <option value={customUrl}>自定义 URL</option>
                  </select>
                  {presetIndex < 0 && (
                    <>
                      <div className="caption">自定义中转地址（需带 /v1 后缀）</div>
                      <input
                        className="input mono"
                        aria-label="自定义中转地址"
                        spellCheck={false}
                        placeholder={`例如: ${firstRelayEndpoint}`}
                        value={relayBaseUrl}
                        onChange={(e) => t.setRelayBaseUrl(e.target.value)}
                      />
                    </>
                  )}
                </div>
              )}

              <div className="field">
                <div className="caption">{accessRoute === "official" ? "官方密钥" : `${provider?.label ?? ""}密钥（本工具单独保存）`}</div>
                <input
                  className="input mono"
                  type="password"
                  aria-label="密钥"
                  spellCheck={false}
                  autoComplete="off"
                  placeholder="粘贴你的密钥"
                  value={apiKey}
                  onChange={(e) => t.setApiKey(e.target.value)}
                />
                {accessRoute !== "official" && provider && (
                  <>
                    <div className="hint">{provider.hint}</div>
                    <button className="link-btn" title={`打开 ${provider.label} 官网注册并创建密钥`} onClick={() => void t.openWebsite(provider.signupUrl)}>
                      <ExternalLink size={12} />
                      还没有密钥？点此前往 {hostLabel(provider.signupUrl)} 获取
                    </button>
                  </>
                )}
              </div>

              {id === "claude" ? (
                <ClaudeModelSection />
              ) : accessRoute === "official" ? (
                <div className="field">
                  <div className="caption">选择模型</div>
                  <div className="radio-list" role="radiogroup">
                    {activeModelChoices.map((m) => (
                      <label key={m} className={`radio-row${m === selectedModel ? " active" : ""}`}>
                        <input type="radio" name="official-model" checked={m === selectedModel} onChange={() => t.setSelectedModel(m)} />
                        <span className="mono">{m}</span>
                      </label>
                    ))}
                  </div>
                  <div className="hint">官方模型名为参考值，如提示不可用请按你的账号支持的型号调整。</div>
                </div>
              ) : (
                <div className="field">
                  <div className="caption">模型（可自行输入）</div>
                  <div className="model-line">
                    <input
                      className="input mono"
                      aria-label="模型"
                      spellCheck={false}
                      placeholder="输入模型名，如 claude-sonnet-4-6"
                      value={selectedModel}
                      onChange={(e) => t.setSelectedModel(e.target.value)}
                    />
                    <ActionButton className="btn" busy={testing} onPress={() => void t.testConnection()}>
                      {testing ? <Loader2 size={13} className="spin" /> : <Zap size={13} />}
                      测试
                    </ActionButton>
                  </div>
                  {activeModelChoices.length > 0 && (
                    <div className="chips">
                      {activeModelChoices.map((m) => (
                        <button key={m} className={`chip mono${m === selectedModel ? " active" : ""}`} onClick={() => t.setSelectedModel(m)}>
                          {m}
                        </button>
                      ))}
                    </div>
                  )}
                  <div className="hint">
                    {id === "claudedesktop"
                      ? "上面这些模型会全部写入 Claude 桌面端的模型选择器，输入框里的是默认模型；写入后重启桌面端即可在里面切换。"
                      : "可填中转支持的任意模型名；填好后点「测试」确认密钥和模型可用。"}
                  </div>
                </div>
              )}
            </>
          )}
        </div>

        <footer className="dialog-foot">
          {status?.installed && (
            <button
              className={`btn ghost${armed ? " armed" : ""}`}
              title="只卸载该工具本身，不会动 Node/Python 等运行环境"
              disabled={uninstalling}
              onClick={() => void uninstall()}
            >
              {uninstalling ? <Loader2 size={13} className="spin" /> : <Trash2 size={13} />}
              {uninstalling ? "卸载中…" : armed ? "确认卸载？" : "卸载"}
            </button>
          )}
          <span className="gap" />
          {editor ? (
            <button className="btn" onClick={() => def.website && void t.openWebsite(def.website)}>
              <ExternalLink size={13} />
              官网
            </button>
          ) : (
            <button className="btn" onClick={() => void t.openFolder(id)}>
              <FolderOpen size={13} />
              配置目录
            </button>
          )}
          {!editor && (
            <ActionButton className="btn" busy={applying || launching} onPress={() => void t.apply()}>
              {applying && <Loader2 size={13} className="spin" />}
              仅修改配置
            </ActionButton>
          )}
          <ActionButton className="btn primary cjk-btn" busy={launching || applying} onPress={() => void t.handleLaunch()}>
            {launching ? <><Loader2 size={13} className="spin" />处理中…</> : "启动工具"}
          </ActionButton>
        </footer>
      </div>
    </div>
  );
}
