// Benchmark side of scripts/bench-edits.sh: times one Codex edit at a time, as
// asked on stdin, so that the caller can interleave it with another program's.
//   file HOME URL   the Codex writer, from files to files, with HOME as profile
//   step PATH URL   the writer's TOML step in memory (read back included)
//   key PATH URL    the relay's address set in memory, nothing checked
//   text PATH URL   prints what `step` makes of the file, for comparing bytes
//   json PATH       the one-key edit every Claude Code apply makes to
//                   ~/.claude.json, from file to file (scripts/bench-large-json.sh)
// The model stays; the relay's address is the one key that changes.
// Each answer is one line: the nanoseconds taken, or "error: ...".
#include <chrono>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "config/json/json_file.hpp"
#include "config/toml/toml_file.hpp"
#include "config/tool_writers.hpp"
#include "core/os/os.hpp"
#include "core/process.hpp"

namespace {

using parvo::Json;

constexpr const char* kModel = "gpt-5-codex";

// What the Codex writer sets, in its order.
parvo::Result<std::string> writer_step(const std::string& text, const std::string& base_url) {
  const std::vector<std::pair<std::vector<std::string>, Json>> values = {
      {{"model"}, kModel},
      {{"model_provider"}, "pv"},
      {{"model_providers", "pv", "name"}, "PV"},
      {{"model_providers", "pv", "base_url"}, base_url},
      {{"model_providers", "pv", "wire_api"}, "responses"},
      {{"model_providers", "pv", "requires_openai_auth"}, true},
      {{"model_providers", "pv", "supports_websockets"}, false},
  };
  const std::filesystem::path path = "config.toml";
  auto doc = parvo::parse_toml_document(text, path);
  if (!doc) return parvo::fail(doc.error());
  for (const auto& [keys, value] : values) {
    if (auto set = parvo::set_toml_value(*doc, path, keys, value); !set) {
      return parvo::fail(set.error());
    }
  }
  doc->remove("openai_base_url");
  return parvo::toml_text(std::move(*doc));
}

parvo::Result<std::string> one_key(const std::string& text, const std::string& base_url) {
  auto doc = parvo::toml::Document::parse(text);
  if (!doc) return parvo::fail(doc.error());
  if (auto set = doc->set({"model_providers", "pv", "base_url"}, base_url); !set) {
    return parvo::fail(set.error());
  }
  return doc->to_string();
}

}  // namespace

int main() {
  std::map<std::string, std::string> loaded;
  auto text_of = [&](const std::string& path) -> const std::string* {
    auto it = loaded.find(path);
    if (it == loaded.end()) {
      auto text = parvo::read_text_file(path);
      if (!text) return nullptr;
      it = loaded.emplace(path, std::move(*text)).first;
    }
    return &it->second;
  };
  parvo::os::unset_env("USERPROFILE");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string mode, where, url;
    words >> mode >> where >> url;
    std::string error;
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    if (mode == "file") {
      parvo::os::set_env("HOME", where);
      auto done = parvo::write_codex_config({url, "sk-bench", kModel, {}});
      if (!done) error = done.error();
    } else if (mode == "json") {
      auto done = parvo::set_top_level_json(where, "hasCompletedOnboarding", true);
      if (!done) error = done.error();
    } else if (const std::string* text = text_of(where); text == nullptr) {
      error = "cannot read " + where;
    } else {
      auto made = mode == "key" ? one_key(*text, url) : writer_step(*text, url);
      if (!made) {
        error = made.error();
      } else {
        out = std::move(*made);
      }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    if (!error.empty()) {
      std::cout << "error: " << error << std::endl;
    } else if (mode == "text") {
      std::cout << Json(out).dump() << std::endl;
    } else {
      std::cout << std::chrono::duration_cast<std::chrono::nanoseconds>(took).count() << std::endl;
    }
  }
  return 0;
}
