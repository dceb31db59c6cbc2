// Reply records of the backend commands, as the page receives them.

export interface ToolState {
  id: string;
  name: string;
  category: string;
  installed: boolean;
  installedPath: string | null;
  configPath: string;
  version: string | null;
  currentModel: string;
  configured: boolean;
  noModelConfig: boolean;
  hasOfficial: boolean;
  statusText: string;
}

/** A tool of the list: the backend's state with its probed version merged in. */
export interface ToolRecord extends ToolState {
  broken: boolean;
}

export interface RuntimeState {
  relayBaseUrl: string;
  relayEndpoints: string[];
  tools: ToolRecord[];
}

export interface ToolVersion {
  id: string;
  version: string | null;
  broken: boolean;
}

export interface HarnessWebStatus {
  state: "running" | "starting" | "stopped" | "failed";
  url: string;
  pid: number | null;
  managedByParvo: boolean;
  error: string | null;
}

export interface HarnessCloseResult {
  closed: boolean;
  portReleased: boolean;
  managedByParvo: boolean;
  message: string;
}

export interface ClaudeProfileReply {
  roles: unknown;
  fromFile: boolean;
  hideAiAttribution: boolean;
  teammates: boolean;
  toolSearch: boolean;
  alwaysThinking: boolean;
  disableAutoUpdater: boolean;
  userAgent: string;
  maskedSettings?: unknown;
}

export interface DiagnosticIssue {
  id: string;
  kind: string;
  severity: string;
  title: string;
  detail: string;
  fixable: boolean;
  fixLabel: string;
}

export interface EnvironmentStatus {
  id: string;
  name: string;
  note: string;
  installed: boolean;
  version: string | null;
  canInstall: boolean;
  outdated: boolean;
}

export interface UpdateInfo {
  current: string;
  latest: string;
  hasUpdate: boolean;
  notes: string;
  url: string;
  size: number;
}

export interface ToastMessage {
  kind: "ok" | "err";
  msg: string;
}

/** The failure text of a command or request, shown unchanged after a prefix. */
export function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}
