#include "fuzz/entries.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "config/config_model.hpp"
#include "config/env/env_file.hpp"
#include "config/json/edit.hpp"
#include "config/json/json_file.hpp"
#include "config/mask_secrets.hpp"
#include "config/toml/toml_document.hpp"
#include "config/toml/toml_file.hpp"
#include "config/yaml/line_edit.hpp"
#include "config/yaml/yaml_file.hpp"
#include "config/yaml/yaml_load.hpp"
#include "core/arguments.hpp"
#include "core/json_parse.hpp"
#include "core/process.hpp"

namespace fs = std::filesystem;

namespace parvo::fuzz {
namespace {

// A writer may refuse what it cannot keep; it must not write what does not
// read back, nor fail to write what it just read.
bool is_refusal(const std::string& error) {
  // A key to set that the file names twice is refused too.
  return error.starts_with("序列化失败: ") || error.ends_with("键重复出现");
}

// The editor of commented files, as the Gemini and OpenCode writers use it,
// and the one-key edit of Claude Code's profile: an object that reads must
// be edited, and the edit must read back as meant.
Finding commented_json(std::string_view input) {
  const json::Dialect commented{.bom = false, .comments = true, .trailing_commas = true};
  auto value = parse_config_json(input, commented);
  if (!value || !value->is_object()) return std::nullopt;
  const std::string text(input);
  const Json patch = {{"model", {{"name", "m"}}},
                      {"security", {{"auth", {{"selectedType", "x"}}}}}};
  auto merged = json_merge("fuzz.json", patch, commented)(text);
  if (!merged) return "commented file not merged: " + merged.error();
  auto erased = json_edit(
      "fuzz.json", true,
      [](Json& o) -> Result<void> {
        o.erase("defaultModel");
        if (!o.empty()) o.erase(o.begin());
        return {};
      },
      commented)(text);
  if (!erased) return "commented file not edited: " + erased.error();
  auto one = parvo::json::set_top_level(text, 0, "hasCompletedOnboarding", true);
  if (!one) return "one-key edit refused: " + one.error();
  if (*one) {
    auto back = parse_config_json(**one, commented);
    if (!back || !back->is_object() || (*back)["hasCompletedOnboarding"] != true) {
      return "one-key edit does not read back";
    }
  }
  return std::nullopt;
}

// Whether every byte of `part` is found in `whole`, in order.
bool kept_in_order(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (const char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

// The in-place edit of a file written by hand: the value Parvo owns is all
// that changes. A changed value's old text is replaced and every byte
// before and after it stays; an added member loses no byte of the file;
// either way the result reads back with the new value.
Finding keeps_other_bytes(std::string_view input, json::Dialect dialect) {
  auto checked = json::check(input, dialect);
  if (!checked || checked->unkept || !(checked->has_comments || checked->has_json5_forms)) {
    return std::nullopt;
  }
  auto value = parse_config_json(input, dialect);
  if (!value || !value->is_object()) return std::nullopt;
  static const std::string owned = "zq-owned-7c1";
  const std::string printed = "\"" + owned + "\"";
  if (input.find(owned) != std::string_view::npos) return std::nullopt;
  const std::vector<std::vector<std::string>> paths = {{"model"},
                                                       {"security", "auth", "selectedType"}};
  for (const auto& path : paths) {
    Json patch = owned;
    for (auto k = path.rbegin(); k != path.rend(); ++k) patch = Json{{*k, std::move(patch)}};
    // What the file held there: a value, nothing (a member is added) or a
    // value that is no object on the way (replaced whole: not looked at).
    const Json* old = &*value;
    bool added = false, replaced = false;
    for (const auto& key : path) {
      if (!old->is_object()) {
        replaced = true;
        break;
      }
      auto it = old->find(key);
      if (it == old->end()) {
        added = true;
        break;
      }
      old = &*it;
    }
    auto out = json_merge("fuzz.json", patch, dialect)(std::string(input));
    if (!out) return "hand-written file not edited: " + out.error();
    Json want = *value;
    merge_json(want, patch);
    auto back = parse_config_json(*out, dialect);
    if (!back || *back != want) return "the edited file does not read back with the new value";
    if (replaced) continue;
    if (added) {
      if (!kept_in_order(input, *out)) return "adding a member lost a byte of the file";
      continue;
    }
    const std::size_t at = out->find(printed);
    if (at == std::string::npos || out->find(printed, at + 1) != std::string::npos) {
      return "the new value is not written once";
    }
    const std::size_t tail = out->size() - at - printed.size();
    if (at + tail > input.size() || input.substr(0, at) != std::string_view(*out).substr(0, at) ||
        input.substr(input.size() - tail) != std::string_view(*out).substr(at + printed.size())) {
      return "bytes outside the changed value changed";
    }
    // Exactly the old value: no blank or comment beside it went with it.
    const std::string_view span = input.substr(at, input.size() - tail - at);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (span.empty() || blank(span.front()) || blank(span.back()) || span.front() == '/' ||
        span.ends_with("*/")) {
      return "a blank or comment beside the changed value changed";
    }
    auto replaced_text = parse_config_json(span, dialect);
    if (!replaced_text || *replaced_text != *old) return "what was replaced is not the old value";
  }
  return std::nullopt;
}

}  // namespace

Finding toml(std::string_view input) {
  auto doc = parvo::toml::Document::parse(input);
  (void)model_in_config("codex", input);
  if (!doc) return std::nullopt;
  if (doc->to_string() != input) return "the document's text differs from what was read";
  (void)doc->to_json();
  if (auto text = toml_text(*doc); !text) return "unchanged document refused: " + text.error();
  // What the Codex and ZeroClaw writers do.
  const std::vector<std::vector<std::string>> paths = {
      {"model"}, {"model_providers", "pv", "name"}, {"providers", "models", "pv", "model"}};
  for (const auto& path : paths) {
    if (!doc->set(path, Json("v\"'\n"))) continue;
    if (doc->get(path) != Json("v\"'\n")) return "a set value does not read back";
  }
  (void)doc->set({"model_providers", "pv", "wire_api"}, Json::object({{"a", {1, 2.5, true}}}));
  doc->remove("openai_base_url");
  if (auto text = toml_text(*doc); !text) return "edited document refused: " + text.error();
  // The check reads only the changed lines: a whole fresh read must agree.
  auto whole = parvo::toml::Document::parse(doc->to_string());
  if (!whole || compact(whole->to_json()) != compact(doc->to_json())) {
    return "the edited text reads otherwise, yet its check passed";
  }
  return std::nullopt;
}

Finding json(std::string_view input) {
  (void)model_in_config("claude", input);
  (void)model_in_config("picoclaw", input);
  if (auto plain = parse_json(input)) (void)mask_secrets(*plain);
  // Strict JSON, as most writers read it; then the dialects of the files
  // written by hand, which strict JSON refuses.
  if (auto value = parse_config_json(input)) {
    auto text = pretty_json(*value);
    if (!text) return "a value just read is not written: " + text.error();
    if (value->is_object()) {
      merge_json(*value, {{"env", {{"ANTHROPIC_MODEL", "m"}}}, {"model", "m"}});
      if (auto merged = pretty_json(*value); !merged)
        return "merged value refused: " + merged.error();
    }
  }
  if (auto found = commented_json(input)) return found;
  // As OpenCode reads it, and as OpenClaw does (JSON5).
  for (const json::Dialect dialect :
       {json::Dialect{.bom = true, .comments = true, .trailing_commas = true},
        json::Dialect{.bom = true, .json5 = true}}) {
    if (auto found = keeps_other_bytes(input, dialect)) return found;
  }
  return std::nullopt;
}

namespace {

// Lines as YAML counts them: a lone CR, NEL, LS and PS end one too.
std::vector<std::string_view> yaml_lines(std::string_view s) {
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t width = yaml::line_break_width(s, i);
    if (width == 0) {
      ++i;
      continue;
    }
    lines.push_back(s.substr(from, i - from));
    i += width;
    from = i;
  }
  lines.push_back(s.substr(from));
  return lines;
}

std::size_t line_at(std::string_view s, std::size_t at) {
  std::size_t line = 0;
  // A byte inside a line end belongs to the line it ends.
  for (std::size_t i = 0; i < at && i < s.size();) {
    const std::size_t width = yaml::line_break_width(s, i);
    if (width == 0) {
      ++i;
      continue;
    }
    if (i + width > at) break;
    ++line;
    i += width;
  }
  return line;
}

std::string dumped(const YAML::Node& node) {
  try {
    return YAML::Dump(node);
  } catch (const YAML::Exception&) {
    return "?";
  }
}

// The YAML editor's promise, one key at a time: where it edits in place, the
// key reads back as the new string, every other key as it was, and the bytes
// that change lie within that key's entry (an added key only adds bytes).
Finding yaml_edit_keeps(std::string_view input, const YAML::Node& root) {
  const std::pair<std::string, std::string> sets[] = {
      {"model", "openai/m"}, {"openai-api-key", "sk-1: #x"}, {"openai-api-base", "中 \"q\""}};
  for (const auto& [key, value] : sets) {
    const std::string text(input);
    auto full = set_yaml_strings(text, "fuzz.yml", {{key, value}});
    if (!full) {
      if (!is_refusal(full.error())) return "unexpected failure: " + full.error();
      continue;
    }
    auto in_place = yaml::set_top_level_strings(text, root, {{key, value}});
    if (!in_place || *in_place != *full) continue;  // written anew: nothing kept to check
    const std::string& out = *full;
    auto back = parse_yaml_text(out, "edited.yml");
    if (!back) return "edited text does not read";
    // The keys in their order, the edited one (or the one added last) read
    // as the new string, every other one as it was.
    if (back->size() != root.size() + 1 && back->size() != root.size()) {
      return "keys were added or lost";
    }
    std::optional<std::size_t> key_line, next_line;
    bool found = false;
    auto was = root.begin();
    for (const auto& entry : *back) {
      const bool added = was == root.end();
      const bool owned = added || (!found && was->first.IsScalar() && was->first.Scalar() == key);
      if (!added && dumped(entry.first) != dumped(was->first)) return "a key changed";
      if (owned) {
        const YAML::Node& now = entry.second;
        if (!now.IsScalar() || now.Scalar() != value || (now.Tag() != "!" && now.Tag() != "?")) {
          return "the edited key does not read back as its string";
        }
        if (!added) key_line = static_cast<std::size_t>(was->first.Mark().line);
        found = !added;
      } else {
        if (found && !next_line) next_line = static_cast<std::size_t>(was->first.Mark().line);
        if (dumped(entry.second) != dumped(was->second)) return "another key's value changed";
      }
      if (!added) ++was;
    }
    if (back->size() != root.size() + (found ? 0 : 1)) return "keys were added or lost";
    if (out == text) continue;  // the key held the value already
    // Bytes: a common head and tail, and what differs between them.
    std::size_t head = 0;
    while (head < text.size() && head < out.size() && text[head] == out[head]) ++head;
    std::size_t tail = 0;
    while (tail < text.size() - head && tail < out.size() - head &&
           text[text.size() - 1 - tail] == out[out.size() - 1 - tail]) {
      ++tail;
    }
    if (!found) {
      if (head + tail < text.size()) return "adding a key changed other bytes";
      continue;
    }
    // A comment after the value on the key's own line stays: on a line
    // without quotes, the first '#' after a blank opens one.
    const std::vector<std::string_view> lines = yaml_lines(text);
    if (*key_line >= lines.size()) return "the edited key is past the text";
    const std::string_view key_text = lines[*key_line];
    if (key_text.find_first_of("\"'") == std::string_view::npos) {
      for (std::size_t k = 1; k < key_text.size(); ++k) {
        if (key_text[k] != '#' || (key_text[k - 1] != ' ' && key_text[k - 1] != '\t')) continue;
        if (out.find(key_text.substr(k)) == std::string::npos)
          return "a comment after the value was lost";
        break;
      }
    }
    // A moved anchor changes the alias it moves to as well.
    if (text.find('*') != std::string::npos) continue;
    const std::size_t first = line_at(text, head);
    const std::size_t changed_end = text.size() - tail;
    const std::size_t last = line_at(text, changed_end > head ? changed_end - 1 : head);
    if (first < *key_line) return "bytes before the edited key changed";
    if (root.Style() != YAML::EmitterStyle::Block) continue;
    // The entry ends before the blank lines and the comments at the
    // mapping's indent that come before the next key: no value holds those.
    const auto indent = static_cast<std::size_t>(root.begin()->first.Mark().column);
    std::size_t entry_last = next_line ? *next_line - 1 : lines.size() - 1;
    // Quoted text may go on over lines that look like comments.
    bool quotes = false;
    for (std::size_t n = *key_line; n <= entry_last && n < lines.size(); ++n) {
      quotes = quotes || lines[n].find_first_of("\"'") != std::string_view::npos;
    }
    while (!quotes && entry_last > *key_line) {
      std::string_view l = lines[entry_last];
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      const std::size_t at = l.find_first_not_of(" \t");
      if (at != std::string_view::npos && (l[at] != '#' || at > indent)) break;
      --entry_last;
    }
    if (last > entry_last) return "bytes after the edited key's entry changed";
  }
  return std::nullopt;
}

}  // namespace

Finding yaml(std::string_view input) {
  (void)model_in_config("hermes", input);
  (void)load_yaml(input);
  if (!is_utf8(input)) return std::nullopt;
  auto mapping = parse_yaml_text(input, "fuzz.yml");
  if (!mapping) return std::nullopt;
  const std::vector<std::pair<std::string, std::string>> values = {
      {"model", "openai/m"},
      {"openai-api-key", "sk-1"},
      {"openai-api-base", "https://relay.example/v1"},
  };
  for (const auto& [key, value] : values) set_yaml_string(*mapping, key, value);
  auto text = yaml_text(*mapping);
  if (!text && !is_refusal(text.error())) return "unexpected failure: " + text.error();
  if (text && !parse_yaml_text(*text, "written.yml")) return "written text does not read";
  // Edited line by line, or written anew: either way it reads back.
  auto edited = set_yaml_strings(std::string(input), "fuzz.yml", values);
  if (!edited && !is_refusal(edited.error())) return "unexpected failure: " + edited.error();
  if (edited && !parse_yaml_text(*edited, "edited.yml")) return "edited text does not read";
  auto root = parse_yaml_text(input, "fuzz.yml");
  if (!root) return "a text that read once does not read again";
  return yaml_edit_keeps(input, *root);
}

Finding env(std::string_view input) {
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  const fs::path dir = fs::temp_directory_path(ec) / "parvo-fuzz-env";
  fs::create_directories(dir, ec);
  const fs::path file = dir / (".env" + std::to_string(counter++ % 4));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  // Written long ago: a file written just now that does not read is taken
  // for another program's rewrite on its way, and waited on for seconds.
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1), ec);
  // The input's first line doubles as a value, so values with odd bytes come too.
  const std::string value(input.substr(0, std::min(input.find('\n'), std::size_t{64})));
  const EnvPairs pairs = {{"GEMINI_API_KEY", value}, {"GOOGLE_GEMINI_BASE_URL", "u"}};
  auto done = upsert_env_file(file, pairs);
  if (!done) {
    fs::remove(file, ec);
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(file, ec);
  if (!after.ends_with("\n")) return "no final line feed";
  for (const auto& [name, v] : pairs) {
    if (after.find(name + "=" + v + "\n") == std::string::npos) return "a pair is missing";
  }
  return std::nullopt;
}

Finding arguments(std::string_view input) {
  auto payload = parse_json(input);
  if (!payload) return std::nullopt;
  Request r;
  r.name = "fuzz";
  r.payload.json = std::move(*payload);
  for (const char* key : {"toolId", "key", "model", "route", "relayBase", "models", "roles",
                          "extras", "pid", "force"}) {
    (void)args::text(r, key);
    (void)args::optional_text(r, key);
    (void)args::optional_texts(r, key);
    (void)args::boolean(r, key);
    (void)args::unsigned64(r, key);
    (void)args::role_rows(r, key);
    (void)args::extras(r, key);
  }
  r.payload.raw_bytes = true;
  if (args::text(r, "key")) return "a bytes payload gave a value";
  return std::nullopt;
}

Entry entry(std::string_view reader) {
  if (reader == "toml") return &toml;
  if (reader == "json") return &json;
  if (reader == "yaml") return &yaml;
  if (reader == "env") return &env;
  if (reader == "arguments") return &arguments;
  return nullptr;
}

}  // namespace parvo::fuzz
