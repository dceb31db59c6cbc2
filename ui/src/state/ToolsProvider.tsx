// The page's one holder of shared state; every backend command of the tools
// page and the configuration dialog goes out from here.
import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import { invoke } from "../bridge";
import {
  defaultClaudeRoles,
  extrasFrom,
  normalizeClaudeRoles,
  readStoredExtras,
  readStoredRoleMappings,
  type ClaudeRole,
  type ClaudeRoleMappingInput,
  type ClaudeSettingsExtrasInput,
  type RoleMappings,
} from "../catalog/claudeRoles";
import type { PageId } from "../catalog/pages";
import { hostLabel, routeLabel, type RouteId } from "../catalog/relays";
import {
  buildModelCatalog,
  fetchRelayModels,
  loadPricingModels,
  testRelayModel,
  type ModelCatalog,
} from "../relay/client";
import { readLocal, readLocalJson, storageKeys, stringEntries, writeLocal, writeLocalJson } from "../storage/local";
import { typingSettled } from "../shell/typingSettled";
import { ProtectedKeyStore } from "../storage/secureKeys";
import { claudeConfigProblem, derive, type Derived, type KeyMaps } from "./derive";
import { useHarnessWeb, type HarnessInputs } from "./useHarnessWeb";
import { useInstallWatch } from "./useInstallWatch";
import {
  errorText,
  type ClaudeProfileReply,
  type DiagnosticIssue,
  type HarnessWebStatus,
  type RuntimeState,
  type ToastMessage,
  type ToolRecord,
  type ToolState,
  type ToolVersion,
} from "./types";

export const toastMs = 3200;
/** An error stays at least this long, or until dismissed. */
export const errorToastMs = 8000;
/** Time to read one character of a long message. */
export const toastCharMs = 150;

/** How long a toast stays: long messages get time to be read whole. */
export function toastTime(t: ToastMessage): number {
  return Math.max(t.kind === "err" ? errorToastMs : toastMs, t.msg.length * toastCharMs);
}
export const uninstallRefreshMs = 1500;

export interface ToolsContextValue extends Omit<Derived, "modelKey" | "roleListKey" | "relayEndpoints" | "firstRelayEndpoints" | "secondRelayEndpoint"> {
  tools: ToolRecord[];
  relayEndpoints: string[];
  isScanning: boolean;
  refresh: () => Promise<void>;
  activeCategory: string;
  setActiveCategory: (key: string) => void;
  query: string;
  setQuery: (q: string) => void;
  selectedTool: string | null;
  selectTool: (id: string) => void;
  closeTool: () => void;
  pendingPage: PageId | null;
  clearPendingPage: () => void;
  tutorialTarget: string | null;
  setTutorialTarget: (id: string | null) => void;
  openTutorial: (id: string) => void;
  setAccessRoute: (route: RouteId) => void;
  setRelayBaseUrl: (url: string) => void;
  setApiKey: (key: string) => void;
  setSelectedModel: (model: string) => void;
  fetchModels: () => Promise<ModelFetchResult>;
  testConnection: () => Promise<void>;
  testing: boolean;
  setClaudeRole: (role: ClaudeRole, change: Partial<ClaudeRoleMappingInput>) => void;
  fillClaudeRoles: (model: string) => void;
  claudeExtras: ClaudeSettingsExtrasInput;
  setClaudeExtras: (change: Partial<ClaudeSettingsExtrasInput>) => void;
  claudeMaskedSettings: unknown;
  loadClaudeRolesFromConfig: () => Promise<void>;
  apply: () => Promise<void>;
  applying: boolean;
  handleLaunch: () => Promise<void>;
  launching: boolean;
  install: (id: string) => Promise<void>;
  repairTool: (id: string) => Promise<void>;
  installing: string | null;
  openFolder: (id: string) => Promise<void>;
  openWebsite: (url: string) => Promise<void>;
  harnessWeb: HarnessWebStatus | null;
  startHarnessWeb: () => Promise<void>;
  restartHarnessWeb: () => Promise<void>;
  closeHarnessWeb: (closeExternal: boolean) => Promise<void>;
  toast: ToastMessage | null;
  showToast: (t: ToastMessage) => void;
  dismissToast: () => void;
  precheckIssues: DiagnosticIssue[] | null;
  cancelPrecheck: () => void;
  launchAnyway: () => Promise<void>;
  fixAndLaunch: () => Promise<void>;
}

/**
 * What "获取模型列表" found: the relay's own list, or the public pricing list
 * when the relay has none (or is not asked, on the official route); and why
 * the relay gave none. A relay that refused the key gives no catalogue.
 */
export interface ModelFetchResult {
  catalog?: ModelCatalog;
  source?: "relay" | "public";
  problem?: string;
}

/** How long typing must pause before the keys are sealed and stored. */
export const keyStoreDelayMs = 400;

const ToolsContext = createContext<ToolsContextValue | null>(null);

export function useTools(): ToolsContextValue {
  const v = useContext(ToolsContext);
  if (!v) throw new Error("useTools must be used within ToolsProvider");
  return v;
}

const keyStorage: Record<RouteId, string> = {
  velmar: storageKeys.relayKeys,
  korvel: storageKeys.korvelKeys,
  official: storageKeys.officialKeys,
};
const routeIds: RouteId[] = ["velmar", "korvel", "official"];

function withoutVersions(state: RuntimeState): RuntimeState {
  const tools = Array.isArray(state.tools) ? state.tools : [];
  const relayEndpoints = Array.isArray(state.relayEndpoints) ? state.relayEndpoints : [];
  return {
    ...state,
    relayEndpoints,
    tools: tools.map((t: ToolState & { broken?: boolean }) => ({ ...t, version: t.version ?? null, broken: t.broken === true })),
  };
}

export function ToolsProvider({ children }: { children: ReactNode }) {
  const [runtime, setRuntime] = useState<RuntimeState | null>(null);
  // Counts the tool lists taken, not the version merges that follow each.
  const [statesTaken, setStatesTaken] = useState(0);
  const [isScanning, setIsScanning] = useState(false);
  const [selectedTool, setSelectedTool] = useState<string | null>(null);
  const [activeCategory, setActiveCategory] = useState("all");
  const [query, setQuery] = useState("");
  const [chosenModels, setChosenModels] = useState<Record<string, string>>({});
  const [routes, setRoutes] = useState<Record<string, string>>(() => stringEntries(readLocalJson(storageKeys.accessRoute)));
  const [roleMappings, setRoleMappings] = useState<RoleMappings>(() => readStoredRoleMappings(readLocal(storageKeys.claudeRoleMappings)));
  const [claudeExtras, setExtrasState] = useState<ClaudeSettingsExtrasInput>(() => readStoredExtras(readLocal(storageKeys.claudeSettingsExtras)));
  const [claudeMaskedSettings, setMasked] = useState<unknown>(null);
  const [keyMaps, setKeyMaps] = useState<KeyMaps>({ velmar: {}, korvel: {}, official: {} });
  const [chosenEndpoint, setChosenEndpoint] = useState<string | null>(() => readLocal(storageKeys.relayEndpoint));
  // Busy per tool: one tool's long start must not hold another tool's dialog.
  const [applyingTools, setApplyingTools] = useState<ReadonlySet<string>>(() => new Set());
  const [testing, setTesting] = useState(false);
  const [launchingTools, setLaunchingTools] = useState<ReadonlySet<string>>(() => new Set());
  const [toast, setToast] = useState<ToastMessage | null>(null);
  const [catalog, setCatalog] = useState<ModelCatalog | null>(null);
  const [pendingPage, setPendingPage] = useState<PageId | null>(null);
  const [tutorialTarget, setTutorialTarget] = useState<string | null>(null);
  const [precheckIssues, setPrecheckIssues] = useState<DiagnosticIssue[] | null>(null);

  const markBusy = (set: typeof setLaunchingTools) => (tool: string, on: boolean) =>
    set((cur) => {
      const next = new Set(cur);
      if (on) next.add(tool);
      else next.delete(tool);
      return next;
    });
  const markLaunching = useMemo(() => markBusy(setLaunchingTools), []);
  const markApplying = useMemo(() => markBusy(setApplyingTools), []);
  const applying = selectedTool !== null && applyingTools.has(selectedTool);
  const launching = selectedTool !== null && launchingTools.has(selectedTool);

  const generation = useRef(0);
  const catalogRequest = useRef(0);
  const toastTimers = useRef(new Set<ReturnType<typeof setTimeout>>());

  // Key maps: the ref always holds the newest maps, which each queued write seals.
  const keysRef = useRef<KeyMaps>({ velmar: {}, korvel: {}, official: {} });
  const keyStores = useRef<Record<RouteId, ProtectedKeyStore> | null>(null);
  if (keyStores.current === null) {
    const make = (r: RouteId) => new ProtectedKeyStore(keyStorage[r], () => keysRef.current[r]);
    keyStores.current = { velmar: make("velmar"), korvel: make("korvel"), official: make("official") };
  }

  const d = derive({ runtime, selectedTool, routes, chosenEndpoint, keyMaps, chosenModels, catalog, roleMappings });

  const live = useRef({ ...d, selectedTool, roleMappings, claudeExtras, runtime, precheckIssues });
  live.current = { ...d, selectedTool, roleMappings, claudeExtras, runtime, precheckIssues };
  const harnessLive = live as unknown as RefObject<HarnessInputs>;

  const showToast = useCallback((t: ToastMessage) => {
    const shown = { ...t };
    setToast(shown);
    const timer = setTimeout(() => {
      toastTimers.current.delete(timer);
      setToast((cur) => (cur === shown ? null : cur));
    }, toastTime(shown));
    toastTimers.current.add(timer);
  }, []);

  const dismissToast = useCallback(() => setToast(null), []);

  const refresh = useCallback(async () => {
    const gen = ++generation.current;
    setIsScanning(true);
    let state: RuntimeState;
    try {
      state = withoutVersions(await invoke<RuntimeState>("get_tool_runtime_state"));
    } catch (e) {
      showToast({ kind: "err", msg: `读取工具状态失败：${errorText(e)}` });
      setIsScanning(false);
      return;
    }
    setIsScanning(false);
    if (gen !== generation.current) return;
    setRuntime(state);
    setStatesTaken((n) => n + 1);
    let versions: ToolVersion[];
    try {
      versions = await invoke<ToolVersion[]>("get_tool_versions");
    } catch {
      return;
    }
    if (gen !== generation.current || !Array.isArray(versions)) return;
    const byId = new Map(versions.map((v) => [v.id, v]));
    setRuntime((cur) =>
      cur && {
        ...cur,
        tools: cur.tools.map((t) => {
          const v = byId.get(t.id);
          return v ? { ...t, version: v.version ?? null, broken: v.broken === true } : t;
        }),
      },
    );
  }, [showToast]);

  const watch = useInstallWatch(showToast, refresh);

  // Start: stored keys load in the background; keys typed meanwhile win.
  // A layout effect, so the first commands leave at the first commit: a
  // passive effect waits until the engine has drawn the first frame, which
  // WebKitGTK takes most of a second to do while the backend sits idle.
  useLayoutEffect(() => {
    const stores = keyStores.current!;
    for (const r of routeIds) {
      void stores[r].load().then((loaded) => {
        keysRef.current = { ...keysRef.current, [r]: { ...loaded, ...keysRef.current[r] } };
        setKeyMaps(keysRef.current);
      });
    }
    void refresh();
    const timers = toastTimers.current;
    return () => {
      for (const t of timers) clearTimeout(t);
      timers.clear();
    };
  }, [refresh]);

  // The pricing catalogue follows each tool list taken and the relay base.
  // The version merge is no new list: asking again then would fetch the
  // pricing list twice at start, before the first answer fills the cache.
  const relayBaseUrl = d.relayBaseUrl;
  useEffect(() => {
    if (statesTaken === 0) return;
    const request = ++catalogRequest.current;
    void loadPricingModels(relayBaseUrl).then((c) => {
      if (c && request === catalogRequest.current) setCatalog(c);
    });
  }, [statesTaken, relayBaseUrl]);

  // Sealing and storing a key map takes longer than keys come when typed
  // fast: the keystroke only records the text, and the map is stored once
  // typing pauses, or at once before an action uses the key.
  const keySaves = useRef<Partial<Record<RouteId, ReturnType<typeof setTimeout>>>>({});
  const storeKeysNow = useCallback((r: RouteId) => {
    const timer = keySaves.current[r];
    if (timer === undefined) return;
    clearTimeout(timer);
    delete keySaves.current[r];
    void keyStores.current![r].save();
  }, []);

  useEffect(() => {
    const leave = () => routeIds.forEach(storeKeysNow);
    window.addEventListener("pagehide", leave);
    return () => {
      window.removeEventListener("pagehide", leave);
      leave();
    };
  }, [storeKeysNow]);

  const setApiKey = useCallback((key: string) => {
    const { selectedTool: tool, accessRoute } = live.current;
    if (!tool) return;
    keysRef.current = { ...keysRef.current, [accessRoute]: { ...keysRef.current[accessRoute], [tool]: key } };
    setKeyMaps(keysRef.current);
    clearTimeout(keySaves.current[accessRoute]);
    keySaves.current[accessRoute] = setTimeout(() => storeKeysNow(accessRoute), keyStoreDelayMs);
  }, [storeKeysNow]);

  /**
   * The selected tool's key as its field holds it when an action runs (the
   * newest keystroke, whether or not drawn yet); what was typed is stored
   * at once, since the action may outlast the page.
   */
  const typedKey = useCallback(() => {
    for (const r of routeIds) storeKeysNow(r);
    const { selectedTool: tool, accessRoute } = live.current;
    return (tool && keysRef.current[accessRoute][tool]) || "";
  }, [storeKeysNow]);

  const setAccessRoute = useCallback((route: RouteId) => {
    const tool = live.current.selectedTool;
    if (!tool) return;
    setRoutes((cur) => {
      const next = { ...cur, [tool]: route };
      writeLocalJson(storageKeys.accessRoute, next);
      return next;
    });
  }, []);

  const setRelayBaseUrl = useCallback((url: string) => {
    setChosenEndpoint(url);
    writeLocal(storageKeys.relayEndpoint, url);
  }, []);

  const setSelectedModel = useCallback((model: string) => {
    const key = live.current.modelKey;
    setChosenModels((cur) => ({ ...cur, [key]: model }));
  }, []);

  const storeRoles = useCallback((listKey: string, rows: ClaudeRoleMappingInput[]) => {
    setRoleMappings((cur) => {
      const next = { ...cur, [listKey]: rows };
      writeLocalJson(storageKeys.claudeRoleMappings, next);
      return next;
    });
  }, []);

  const storeExtras = useCallback((next: ClaudeSettingsExtrasInput) => {
    setExtrasState(next);
    writeLocalJson(storageKeys.claudeSettingsExtras, next);
  }, []);

  const currentRoles = () => live.current.roleMappings[live.current.roleListKey] ?? defaultClaudeRoles();

  const setClaudeRole = useCallback(
    (role: ClaudeRole, change: Partial<ClaudeRoleMappingInput>) => {
      if (live.current.selectedTool !== "claude") return;
      const patch = { ...change };
      if (patch.model !== undefined && patch.displayName === undefined && role !== "subagent") patch.displayName = patch.model;
      const rows = currentRoles().map((r) => (r.role === role ? { ...r, ...patch, role } : r));
      storeRoles(live.current.roleListKey, rows);
    },
    [storeRoles],
  );

  const fillClaudeRoles = useCallback(
    (model: string) => {
      if (live.current.selectedTool !== "claude") return;
      const m = model.trim();
      if (m === "") return;
      const rows = currentRoles().map((r) => ({ ...r, model: m, displayName: r.role === "subagent" ? r.displayName : m }));
      storeRoles(live.current.roleListKey, rows);
    },
    [storeRoles],
  );

  const setClaudeExtras = useCallback(
    (change: Partial<ClaudeSettingsExtrasInput>) => storeExtras({ ...live.current.claudeExtras, ...change }),
    [storeExtras],
  );

  const loadClaudeRolesFromConfig = useCallback(async () => {
    if (live.current.selectedTool !== "claude") return;
    const listKey = live.current.roleListKey;
    let reply: ClaudeProfileReply;
    try {
      reply = await invoke<ClaudeProfileReply>("get_claude_roles");
    } catch {
      return;
    }
    setMasked(reply.maskedSettings === undefined ? null : reply.maskedSettings);
    if (reply.fromFile === true) {
      storeRoles(listKey, normalizeClaudeRoles(reply.roles));
      storeExtras(extrasFrom(reply as unknown as Record<string, unknown>, live.current.claudeExtras));
    }
  }, [storeExtras, storeRoles]);

  /** Writes the selected tool's configuration; throws the backend's text. */
  const writeConfig = useCallback(
    async (key: string, trimModel: boolean) => {
      const v = live.current;
      const tool = v.selectedTool!;
      if (tool === "claude") {
        await invoke("apply_claude_profile", { key, roles: v.claudeRoles, route: v.route, relayBase: v.relayBaseUrl, extras: v.claudeExtras });
        await loadClaudeRolesFromConfig();
        return;
      }
      const args: Record<string, unknown> = {
        toolId: tool,
        key,
        model: trimModel ? v.selectedModel.trim() : v.selectedModel,
        route: v.route,
        relayBase: v.relayBaseUrl,
      };
      if (tool === "claudedesktop") args.models = v.activeModelChoices;
      await invoke("apply_tool_profile", args);
    },
    [loadClaudeRolesFromConfig],
  );

  const writeHarnessConfig = useCallback((key: string) => writeConfig(key, true), [writeConfig]);
  const setHarnessBusy = useCallback((on: boolean) => markLaunching("deepseekharness", on), [markLaunching]);
  const harness = useHarnessWeb(harnessLive, typedKey, writeHarnessConfig, showToast, setHarnessBusy);

  const readHarnessStatus = harness.readHarnessStatus;
  useEffect(() => {
    if (selectedTool === "deepseekharness") readHarnessStatus().catch(() => undefined);
  }, [selectedTool, readHarnessStatus]);

  const apply = useCallback(async () => {
    const typing = typingSettled();
    if (typing) await typing;
    const typed = typedKey();
    const v = live.current;
    const tool = v.selectedTool;
    if (!tool) return;
    const key = typed.trim();
    if (key === "") return showToast({ kind: "err", msg: "请先填写密钥" });
    if (v.selectedTool === "claude") {
      const problem = claudeConfigProblem(v.claudeRoles, v.route);
      if (problem) return showToast({ kind: "err", msg: problem });
    } else if (v.selectedModel === "") {
      return showToast({ kind: "err", msg: "请先选择模型" });
    }
    markApplying(tool, true);
    try {
      await writeConfig(key, false);
      showToast({ kind: "ok", msg: `已写入${routeLabel(v.accessRoute)}配置` });
      void refresh();
    } catch (e) {
      showToast({ kind: "err", msg: `写入失败：${errorText(e)}` });
    } finally {
      markApplying(tool, false);
    }
  }, [markApplying, refresh, showToast, typedKey, writeConfig]);

  const startHarnessWeb = harness.startHarnessWeb;
  const handleLaunch = useCallback(async () => {
    if (live.current.selectedTool === "deepseekharness") return startHarnessWeb();
    const typing = typingSettled();
    if (typing) await typing;
    const typed = typedKey();
    const v = live.current;
    const tool = v.selectedTool;
    if (!tool) return;
    const complete =
      tool === "claude" ? claudeConfigProblem(v.claudeRoles, v.route) === null : v.selectedModel.trim() !== "";
    const write = !v.selectedDefinition?.noModelConfig && complete;
    const key = typed.trim();
    if (write && key === "") return showToast({ kind: "err", msg: "请先填写密钥" });
    markLaunching(tool, true);
    try {
      if (write) await writeConfig(key, true);
      await invoke("launch_tool", { toolId: tool });
      showToast({ kind: "ok", msg: write ? "已写入配置并启动" : "已启动" });
      void refresh();
    } catch (e) {
      showToast({ kind: "err", msg: `操作失败：${errorText(e)}` });
    } finally {
      markLaunching(tool, false);
    }
  }, [markLaunching, refresh, showToast, startHarnessWeb, typedKey, writeConfig]);

  const furtherEndpoints = () => {
    const v = live.current;
    return v.accessRoute === "velmar" ? v.firstRelayEndpoints.filter((u) => u !== v.relayBaseUrl) : [];
  };

  const testConnection = useCallback(async () => {
    const typing = typingSettled();
    if (typing) await typing;
    const typed = typedKey();
    const v = live.current;
    // The relay lines are no test of an official key, and must never see it.
    if (v.accessRoute === "official") return;
    const key = typed.trim();
    const model = v.selectedModel.trim();
    if (key === "") return showToast({ kind: "err", msg: "请先填写密钥" });
    if (model === "") return showToast({ kind: "err", msg: "请先填写模型名" });
    setTesting(true);
    try {
      const style = v.selectedTool === "claude" || v.selectedTool === "claudedesktop" ? "anthropic" : "openai";
      const r = await testRelayModel(v.relayBaseUrl, key, model, style, furtherEndpoints());
      if (r.ok && r.workingUrl && r.workingUrl !== v.relayBaseUrl) {
        setRelayBaseUrl(r.workingUrl);
        showToast({ kind: "ok", msg: `原线路不可用，已切到 ${hostLabel(r.workingUrl)}，模型「${model}」可用` });
      } else if (r.ok) {
        showToast({ kind: "ok", msg: `连接成功，模型「${model}」可用` });
      } else {
        showToast({ kind: "err", msg: `测试失败：${r.message || "未知错误"}` });
      }
    } finally {
      setTesting(false);
    }
  }, [setRelayBaseUrl, showToast, typedKey]);

  const fetchModels = useCallback(async (): Promise<ModelFetchResult> => {
    const typing = typingSettled();
    if (typing) await typing;
    const key = typedKey().trim();
    const v = live.current;
    if (!v.runtime || key === "") return {};
    try {
      let problem: string | undefined;
      // An official key goes to its vendor only: on that route the relay is
      // not asked, and its public pricing list (no key) stands in.
      if (v.accessRoute !== "official") {
        const list = await fetchRelayModels(v.relayBaseUrl, key, furtherEndpoints());
        if (list.models) {
          if (list.workingUrl !== v.relayBaseUrl) setRelayBaseUrl(list.workingUrl);
          const built = buildModelCatalog(list.models);
          catalogRequest.current++;
          setCatalog(built);
          return { catalog: built, source: "relay" };
        }
        // Only a relay that has no list is stood in for by the public one.
        if (list.reason !== "none") return { problem: list.message };
        problem = list.message;
      }
      const priced = await loadPricingModels(v.relayBaseUrl);
      if (priced) {
        catalogRequest.current++;
        setCatalog(priced);
      }
      return { catalog: priced, source: priced ? "public" : undefined, problem };
    } catch {
      return {};
    }
  }, [setRelayBaseUrl, typedKey]);

  const openFolder = useCallback(
    async (id: string) => {
      try {
        await invoke("open_tool_config_folder", { toolId: id });
      } catch (e) {
        showToast({ kind: "err", msg: `打开目录失败：${errorText(e)}` });
      }
    },
    [showToast],
  );

  const openWebsite = useCallback(
    async (url: string) => {
      try {
        await invoke("open_url", { url });
      } catch (e) {
        showToast({ kind: "err", msg: `打开链接失败：${errorText(e)}` });
      }
    },
    [showToast],
  );

  const openTutorial = useCallback((id: string) => {
    setSelectedTool(null);
    setTutorialTarget(id);
    setPendingPage("courses");
  }, []);

  const cancelPrecheck = useCallback(() => setPrecheckIssues(null), []);
  const launchAnyway = useCallback(async () => {
    setPrecheckIssues(null);
    await handleLaunch();
  }, [handleLaunch]);
  const fixAndLaunch = useCallback(async () => {
    const issues = live.current.precheckIssues ?? [];
    const tool = live.current.selectedTool;
    setPrecheckIssues(null);
    if (tool) markLaunching(tool, true);
    for (const issue of issues) {
      if (!issue.fixable) continue;
      try {
        await invoke("repair", { issueId: issue.id });
      } catch {
        // the launch goes on; the tool shows what is still wrong
      }
    }
    if (tool) markLaunching(tool, false);
    await handleLaunch();
  }, [handleLaunch, markLaunching]);

  const selectTool = useCallback((id: string) => setSelectedTool(id), []);
  const closeTool = useCallback(() => setSelectedTool(null), []);
  const clearPendingPage = useCallback(() => setPendingPage(null), []);

  const {
    relayEndpoints,
    selectedToolStatus,
    selectedDefinition,
    officialAvailable,
    accessRoute,
    route,
    apiKey,
    activeModelChoices,
    selectedModel,
    claudeRoles,
  } = d;

  const value = useMemo<ToolsContextValue>(
    () => ({
      tools: runtime?.tools ?? [],
      relayEndpoints,
      isScanning,
      refresh,
      activeCategory,
      setActiveCategory,
      query,
      setQuery,
      selectedTool,
      selectTool,
      closeTool,
      selectedToolStatus,
      selectedDefinition,
      pendingPage,
      clearPendingPage,
      tutorialTarget,
      setTutorialTarget,
      openTutorial,
      accessRoute,
      setAccessRoute,
      route,
      officialAvailable,
      relayBaseUrl,
      setRelayBaseUrl,
      apiKey,
      setApiKey,
      activeModelChoices,
      selectedModel,
      setSelectedModel,
      fetchModels,
      testConnection,
      testing,
      claudeRoles,
      setClaudeRole,
      fillClaudeRoles,
      claudeExtras,
      setClaudeExtras,
      claudeMaskedSettings,
      loadClaudeRolesFromConfig,
      apply,
      applying,
      handleLaunch,
      launching,
      install: watch.install,
      repairTool: watch.repairTool,
      installing: watch.installing,
      openFolder,
      openWebsite,
      harnessWeb: harness.harnessWeb,
      startHarnessWeb: harness.startHarnessWeb,
      restartHarnessWeb: harness.restartHarnessWeb,
      closeHarnessWeb: harness.closeHarnessWeb,
      toast,
      showToast,
      dismissToast,
      precheckIssues,
      cancelPrecheck,
      launchAnyway,
      fixAndLaunch,
    }),
    [
      runtime, relayEndpoints, isScanning, refresh, activeCategory, query, selectedTool, selectTool, closeTool,
      selectedToolStatus, selectedDefinition, pendingPage, clearPendingPage, tutorialTarget, openTutorial,
      accessRoute, setAccessRoute, route, officialAvailable, relayBaseUrl, setRelayBaseUrl, apiKey, setApiKey,
      activeModelChoices, selectedModel, setSelectedModel, fetchModels, testConnection, testing, claudeRoles,
      setClaudeRole, fillClaudeRoles, claudeExtras, setClaudeExtras, claudeMaskedSettings, loadClaudeRolesFromConfig,
      apply, applying, handleLaunch, launching, watch.install, watch.repairTool, watch.installing, openFolder,
      openWebsite, harness.harnessWeb, harness.startHarnessWeb, harness.restartHarnessWeb, harness.closeHarnessWeb,
      toast, showToast, dismissToast, precheckIssues, cancelPrecheck, launchAnyway, fixAndLaunch,
    ],
  );

  return <ToolsContext.Provider value={value}>{children}</ToolsContext.Provider>;
}
