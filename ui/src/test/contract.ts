// The page's side of its contract with the backend. Every command call the
// page makes in its tests must have the form (command, argument names and
// JSON types) of one in contract/pageCalls.json, which the backend's tests
// replay through its command table; contract/backendAnswers.json holds what
// the backend answers for an empty profile. scripts/record-page-contract.sh
// records both.
import { appendFileSync } from "node:fs";
import answers from "./contract/backendAnswers.json";
import pageCalls from "./contract/pageCalls.json";

export interface PageCall {
  cmd: string;
  args: Record<string, unknown>;
}

/** A value's form: JSON types in place of values, keys sorted, array forms merged. */
export function form(value: unknown): unknown {
  if (value === null) return "null";
  if (Array.isArray(value)) {
    const forms = new Set(value.map((v) => JSON.stringify(form(v))));
    return [...forms].sort().map((f) => JSON.parse(f));
  }
  if (typeof value === "object") {
    const o = value as Record<string, unknown>;
    return Object.fromEntries(Object.keys(o).sort().map((k) => [k, form(o[k])]));
  }
  return typeof value;
}

export function callForm(call: PageCall): string {
  return `${call.cmd} ${JSON.stringify(form(call.args))}`;
}

const recordTo = process.env.PARVO_RECORD_PAGE_CALLS;
const known = new Set((pageCalls as PageCall[]).map(callForm));
let unknown: string[] = [];

/** Checks (or, while recording, records) one call as the bridge would send it. */
export function noteCall(cmd: string, args: Record<string, unknown>): void {
  if (cmd.startsWith("plugin:")) return; // the window's own operations, not the command table
  const call: PageCall = { cmd, args: JSON.parse(JSON.stringify(args ?? {})) };
  if (recordTo) {
    appendFileSync(recordTo, JSON.stringify({ form: callForm(call), ...call }) + "\n");
  } else if (!known.has(callForm(call))) {
    unknown.push(callForm(call));
  }
}

/** The calls since the last look that the backend has not been shown. */
export function takeUnknownCalls(): string[] {
  const out = unknown;
  unknown = [];
  return out;
}

/** A fresh copy of the backend's answer to `cmd` for an empty profile. */
export function backendAnswer(cmd: string): unknown {
  return JSON.parse(JSON.stringify((answers as Record<string, unknown>)[cmd]));
}
