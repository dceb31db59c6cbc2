// A stand-in for the window layer's bridge: each command answers from a table
// of handlers, and every call is recorded and held against the calls the
// backend accepts (contract.ts). Unless a test says otherwise, the commands
// answer what the backend answers for an empty profile.
import { vi } from "vitest";
import type { RuntimeState, ToolRecord } from "../state/types";
import { defaultRelayEndpoints } from "../catalog/relays";
import { backendAnswer, noteCall } from "./contract";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface BridgeStub {
  calls: { cmd: string; args: Record<string, unknown> }[];
  handlers: Record<string, Handler>;
  emit: (event: string, payload: unknown) => void;
  callsOf: (cmd: string) => Record<string, unknown>[];
}

/** A failure of a command: the bridge rejects with the text itself. */
export function fail(text: string): never {
  throw text;
}

export function tool(id: string, over: Partial<ToolRecord> = {}): ToolRecord {
  return {
    id,
    name: id,
    category: "CLI Code",
    installed: true,
    installedPath: `C:/bin/${id}.exe`,
    configPath: `C:/Users/u/.${id}/config.json`,
    version: null,
    currentModel: "",
    configured: false,
    noModelConfig: false,
    hasOfficial: false,
    statusText: "未接入",
    broken: false,
    ...over,
  };
}

export function runtimeState(tools: ToolRecord[], relayEndpoints: string[] = defaultRelayEndpoints): RuntimeState {
  return { relayBaseUrl: relayEndpoints[0], relayEndpoints, tools };
}

export function installBridge(handlers: Record<string, Handler> = {}): BridgeStub {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const stub: BridgeStub = {
    calls: [],
    handlers: {
      get_tool_runtime_state: () => backendAnswer("get_tool_runtime_state"),
      get_tool_versions: () => backendAnswer("get_tool_versions"),
      tool_env_conflicts: () => backendAnswer("tool_env_conflicts"),
      get_claude_roles: () => backendAnswer("get_claude_roles"),
      "plugin:window|is_maximized": () => false,
      ...handlers,
    },
    emit: (event, payload) => listeners.get(event)?.forEach((h) => h(payload)),
    callsOf: (cmd) => stub.calls.filter((c) => c.cmd === cmd).map((c) => c.args),
  };
  window.__PARVO__ = {
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown>) => {
      stub.calls.push({ cmd, args });
      noteCall(cmd, args);
      const h = stub.handlers[cmd];
      if (!h) throw `Command ${cmd} not found`;
      return await h(args);
    }),
    listen: (event, handler) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)?.delete(handler);
    },
  };
  return stub;
}
