// Coordinator of scripts/bench-edits.sh: writes Codex config.toml files of
// three sizes, then times Parvo's edit (tests/tools/bench_edits.cpp) against
// the npm build of toml_edit, the same one-key change on the same text, in
// interleaved pairs, and prints the medians as a table.
//   node bench_edits.mjs BENCH_PROGRAM TOML_EDIT_MODULE_DIR SCRATCH_DIR
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { pathToFileURL } from 'node:url';

const [program, moduleDir, scratch] = process.argv.slice(2);
const tomlEdit = await import(pathToFileURL(path.join(moduleDir, 'shims.js')).href);
await tomlEdit.default();

// The key that changes: the relay's address (the package's edit refuses a
// top-level key path, so the one-key change is a nested one).
const keyPath = 'model_providers.pv.base_url';
const urls = ['https://relay-a.example/v1', 'https://relay-b.example/v1'];

// A config.toml as Codex grows it: the settings Parvo writes, then trusted
// projects, MCP servers and profiles until the file reaches `bytes`.
function configText(bytes) {
  let text =
    '# Codex settings\nmodel = "gpt-5-codex"\nmodel_provider = "pv"\napproval_policy = "on-request"\n' +
    'sandbox_mode = "workspace-write"\n\n[model_providers.pv]\nname = "PV"\n' +
    `base_url = "${urls[1]}"\nwire_api = "responses"\nrequires_openai_auth = true\n` +
    'supports_websockets = false\n\n[tools]\nweb_search = true\n';
  for (let i = 0; text.length < bytes; ++i) {
    if (i % 7 === 3) {
      text +=
        `\n# server ${i}\n[mcp_servers.srv${i}]\ncommand = "npx"\n` +
        `args = ["-y", "@scope/server-${i}", "--port", "${3000 + i}"]\n` +
        `env = { TOKEN = "t-${i}", MODE = 'prod' }\nstartup_timeout_sec = ${i % 60}.5\n`;
    } else if (i % 7 === 5) {
      text +=
        `\n[profiles.p${i}]\nmodel = "o3"\nmodel_reasoning_effort = "high"\n` +
        `notes = """\nline one of ${i}\nline two\n"""\n`;
    } else {
      text += `\n[projects."/home/user/src/project-${i}"]\ntrust_level = "trusted"\n`;
    }
  }
  return text;
}

const sizes = [
  { name: '2 KB', bytes: 2 << 10, pairs: 201 },
  { name: '200 KB', bytes: 200 << 10, pairs: 61 },
  { name: '2 MB', bytes: 2 << 20, pairs: 21 },
];

const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
const answers = readline.createInterface({ input: child.stdout });
const waiting = [];
answers.on('line', (line) => waiting.shift()(line));
function ask(mode, where, value) {
  return new Promise((resolve, reject) => {
    waiting.push((line) =>
      line.startsWith('error') ? reject(new Error(`${mode} ${where}: ${line}`)) : resolve(line),
    );
    child.stdin.write(`${mode} ${where} ${value}\n`);
  });
}
async function parvoNs(mode, where, value) {
  return Number(await ask(mode, where, value));
}

function nowNs() {
  return process.hrtime.bigint();
}
// toml_edit from file to file: one read, the edit, a flushed temporary file
// renamed over the target.
function tomlEditFile(file, value) {
  const start = nowNs();
  const text = fs.readFileSync(file, 'utf8');
  const out = tomlEdit.edit(text, keyPath, value);
  const staged = `${file}.tmp`;
  const fd = fs.openSync(staged, 'w', 0o600);
  fs.writeSync(fd, out);
  fs.fsyncSync(fd);
  fs.closeSync(fd);
  fs.renameSync(staged, file);
  return Number(nowNs() - start);
}
function tomlEditMemory(text, value) {
  const start = nowNs();
  tomlEdit.edit(text, keyPath, value);
  return Number(nowNs() - start);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Parvo and toml_edit in turns, the first of each pair alternating; each
// pair's ratio, then the median of the ratios and of each side's times.
async function pairs(count, parvo, other) {
  const ratios = [];
  const ours = [];
  const theirs = [];
  for (let i = -3; i < count; ++i) {
    let a;
    let b;
    if (i % 2 === 0) {
      a = await parvo(i);
      b = other(i);
    } else {
      b = other(i);
      a = await parvo(i);
    }
    if (i < 0) continue; // warm-up
    ours.push(a);
    theirs.push(b);
    ratios.push(a / b);
  }
  return { ratio: median(ratios), ours: median(ours), theirs: median(theirs) };
}

const rows = { file: [], step: [], key: [] };
const stepTimes = [];
const theirTimes = [];
for (const size of sizes) {
  const text = configText(size.bytes);
  const input = path.join(scratch, `input-${size.bytes}.toml`);
  fs.writeFileSync(input, text);

  // Same edit, same bytes out.
  const ours = JSON.parse(await ask('text', input, urls[0]));
  const theirs = tomlEdit.edit(text, keyPath, urls[0]);
  if (ours !== theirs) {
    let at = 0;
    while (ours[at] === theirs[at]) ++at;
    const near = (s) => JSON.stringify(s.slice(Math.max(0, at - 40), at + 40));
    throw new Error(`${size.name}: Parvo and toml_edit write different bytes at ${at}: ` +
      `${near(ours)} against ${near(theirs)}`);
  }

  const homes = ['parvo', 'toml_edit'].map((side) => path.join(scratch, `${side}-${size.bytes}`));
  for (const home of homes) {
    fs.mkdirSync(path.join(home, '.codex'), { recursive: true });
    fs.writeFileSync(path.join(home, '.codex', 'config.toml'), text);
    fs.writeFileSync(path.join(home, '.codex', 'auth.json'), '{\n  "OPENAI_API_KEY": "sk-bench"\n}');
  }
  const theirFile = path.join(homes[1], '.codex', 'config.toml');
  const url = (i) => urls[(i + 4) % 2];
  const file = await pairs(
    size.pairs,
    (i) => parvoNs('file', homes[0], url(i)),
    (i) => tomlEditFile(theirFile, url(i)),
  );
  const step = await pairs(
    size.pairs,
    () => parvoNs('step', input, urls[0]),
    () => tomlEditMemory(text, urls[0]),
  );
  const key = await pairs(
    size.pairs,
    () => parvoNs('key', input, urls[0]),
    () => tomlEditMemory(text, urls[0]),
  );
  rows.file.push(file);
  rows.step.push(step);
  rows.key.push(key);
  stepTimes.push(step.ours);
  theirTimes.push(step.theirs);
}
child.stdin.end();

const ms = (ns) => `${(ns / 1e6).toFixed(ns < 1e6 ? 3 : 2)} ms`;
const cell = (r) => `${r.ratio.toFixed(2)}× (${ms(r.ours)} / ${ms(r.theirs)})`;
console.log(`| one-key Codex edit of an existing config.toml | ${sizes.map((s) => s.name).join(' | ')} |`);
console.log(`|---|${sizes.map(() => '---').join('|')}|`);
const labels = {
  file: "Parvo's writer, file to file, over toml_edit",
  step: "Parvo's writer step in memory over toml_edit",
  key: 'Parvo, one key in memory, no check, over toml_edit',
};
for (const [row, label] of Object.entries(labels)) {
  console.log(`| ${label} | ${rows[row].map(cell).join(' | ')} |`);
}
const growth = (times) =>
  times
    .slice(1)
    .map((t, i) => `${(t / times[i]).toFixed(0)}×`)
    .join(', then ');
console.log('');
console.log(`Parvo's step grows ${growth(stepTimes)} (toml_edit ${growth(theirTimes)}).`);
console.log('Cells: median of the per-pair ratios (median Parvo / median toml_edit).');
