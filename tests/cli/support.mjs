// What the checks of the real tools share: a run with only the given
// variables, a fresh profile whose relay override points at a stub, the
// profile written through the test driver, and a stub that keeps every
// request it got.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

/** Runs a program with only the given variables; stdin is empty. Killed after `limitMs`. */
export function run(program, args, { cwd, env, limitMs }) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { cwd, env, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), limitMs);
    child.on("close", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

export const describe = (r) =>
  `exit ${r.code ?? r.signal}\nstdout: ${r.stdout.slice(0, 2000)}\nstderr: ${r.stderr.slice(0, 2000)}`;

/**
 * A fresh profile (home, local, roaming, temp and project folders) whose relay
 * override is `relayBase`; `folders` collects it for removal.
 */
export function freshProfile(prefix, relayBase, folders) {
  const root = mkdtempSync(join(tmpdir(), prefix));
  folders.push(root);
  const dirs = Object.fromEntries(["home", "local", "roaming", "temp", "project"].map((d) => [d, join(root, d)]));
  for (const d of Object.values(dirs)) mkdirSync(d);
  mkdirSync(join(dirs.home, ".parvo"));
  writeFileSync(join(dirs.home, ".parvo", "relay-override.txt"), `${relayBase}\n`);
  const env = {
    HOME: dirs.home,
    USERPROFILE: dirs.home,
    LOCALAPPDATA: dirs.local,
    APPDATA: dirs.roaming,
    TEMP: dirs.temp,
    TMP: dirs.temp,
    TMPDIR: dirs.temp,
    PATH: `${dirname(process.execPath)}:/usr/bin:/bin`,
    LANG: "C.UTF-8",
  };
  return { dirs, env };
}

export function removeAll(folders) {
  for (const f of folders) rmSync(f, { recursive: true, force: true });
}

/** apply_tool_profile through the driver, which must answer true. */
export async function applyToolProfile(invoke, p, payload) {
  const applied = await run(invoke, ["apply_tool_profile", JSON.stringify(payload)], {
    cwd: p.dirs.home,
    env: p.env,
    limitMs: 60_000,
  });
  assert.equal(applied.code, 0, `apply_tool_profile failed: ${applied.stdout}${applied.stderr}`);
  assert.equal(applied.stdout.trim(), "true");
}

/**
 * A server on 127.0.0.1 that keeps every request ({method, path, headers,
 * body}) and lets `answer(request, res)` reply.
 */
export async function startStub(answer) {
  const requests = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const url = new URL(req.url, "http://stub");
      const request = { method: req.method, path: url.pathname, headers: req.headers, body: Buffer.concat(chunks).toString("utf8") };
      requests.push(request);
      answer(request, res);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/**
 * A proxy on 127.0.0.1 that refuses every request and tunnel and keeps what
 * was asked (`attempts`, e.g. "CONNECT host:443"); `env` points a tool's
 * outgoing traffic at it while 127.0.0.1 stays direct, so a run that needs
 * anything but the stub fails and the attempts show what it wanted.
 */
export async function startRefusingProxy() {
  const attempts = [];
  const server = createServer((req, res) => {
    attempts.push(`${req.method} ${req.url}`);
    res.writeHead(403);
    res.end();
  });
  server.on("connect", (req, socket) => {
    attempts.push(`CONNECT ${req.url}`);
    socket.on("error", () => {});  // the tool may drop it first
    socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  const direct = "127.0.0.1,localhost";
  const env = { HTTPS_PROXY: url, HTTP_PROXY: url, ALL_PROXY: url, NO_PROXY: direct };
  for (const [name, value] of Object.entries(env)) env[name.toLowerCase()] = value;
  return { attempts, env, close: () => new Promise((resolve) => server.close(resolve)) };
}
