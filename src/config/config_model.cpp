/*
 * Finds the model name in a tool's configuration text by a per-tool rule: a file format plus a
 * path of steps through the parsed document. model_in_config picks the first rule listing the tool
 * id and dispatches to the JSON, TOML or YAML walker. For rules that ask for it, everything
 * through the last slash is then dropped. Each walker returns nothing when parsing fails, a step
 * is missing or has the wrong kind, or the final value is not a string. For YAML, whether a scalar
 * counts as a string depends on its tag and, for plain scalars, on the core schema's null, boolean
 * and number forms.
 */
#include "config/config_model.hpp"

#include <yaml-cpp/yaml.h>

#include <array>
#include <utility>
#include <vector>

#include "config/json/json_file.hpp"
#include "config/toml/toml_document.hpp"
#include "config/tool_json_dialect.hpp"
#include "config/yaml/yaml_load.hpp"
#include "core/json.hpp"

namespace parvo {
namespace {

enum class Format { json, toml, yaml };

// One step on the way to the model: an object key, or the first element of a
// non-empty array.
struct Step {
  std::string_view key;
  bool first = false;
};
// The first-element step; its empty key is never looked up in JSON or YAML.
constexpr Step kFirst{"", true};

struct ModelRule {
  std::vector<std::string_view> ids;
  Format format;
  std::vector<Step> path;
  // Set for tools whose value carries a provider prefix before a slash.
  bool after_slash = false;
};

// The table is built once, on first call, and lives until exit.
const std::vector<ModelRule>& rules() {
  // clang-format off
  static const std::vector<ModelRule> table = {
    {{"claude"},                 Format::json, {{"env"}, {"ANTHROPIC_MODEL"}}},
    {{"codex", "codexdesktop"},  Format::toml, {{"model"}}},
    {{"gemini"},                 Format::json, {{"model"}, {"name"}}},
    {{"qwencode"},               Format::json, {{"model"}, {"name"}}},
    {{"hermes"},                 Format::yaml, {{"model"}, {"default"}}},
    {{"nanobot"},                Format::json, {{"agents"}, {"defaults"}, {"model"}}},
    {{"openclaw"},               Format::json, {{"agents"}, {"defaults"}, {"model"}, {"primary"}}, true},
    {{"opencode"},               Format::json, {{"model"}}, true},
    {{"picoclaw"},               Format::json, {{"model_list"}, kFirst, {"model"}}},
    {{"zeroclaw"},               Format::toml, {{"providers"}, {"models"}, {"pv"}, {"model"}}},
    {{"codebuddy", "workbuddy"}, Format::json, {{"models"}, kFirst, {"id"}}},
    {{"deepseekharness"},        Format::json, {{"model"}}},
    {{"claudedesktop"},          Format::json, {{"inferenceModels"}, kFirst}},
  };
  // clang-format on
  return table;
}

// An unknown tool id gives nullptr, and model_in_config then returns nothing.
const ModelRule* rule_for(std::string_view tool_id) {
  for (const auto& r : rules()) {
    for (auto id : r.ids) {
      if (id == tool_id) return &r;
    }
  }
  return nullptr;
}

std::optional<std::string> walk_json(const Json& root, const std::vector<Step>& path) {
  const Json* at = &root;
  for (const auto& step : path) {
    if (step.first) {
      // A non-array or an empty array ends the walk with nothing.
      if (!at->is_array() || at->empty()) return std::nullopt;
      at = &(*at)[0];
    } else {
      if (!at->is_object()) return std::nullopt;
      auto it = at->find(step.key);
      if (it == at->end()) return std::nullopt;
      at = &*it;
    }
  }
  // A number, boolean, null or object at the end gives nothing, e.g. `"model": 5`.
  if (!at->is_string()) return std::nullopt;
  return at->get<std::string>();
}

std::optional<std::string> from_json(std::string_view tool_id, std::string_view text,
                                     const std::vector<Step>& path) {
  // Each tool's file is parsed with that tool's JSON dialect.
  const auto root = parse_config_json(text, tool_json_dialect(tool_id));
  if (!root) return std::nullopt;
  return walk_json(*root, path);
}

std::optional<std::string> from_toml(std::string_view text, const std::vector<Step>& path) {
  auto doc = toml::Document::parse(text);
  if (!doc) return std::nullopt;
  // The TOML rules hold keys only; the document looks them up itself.
  std::vector<std::string> keys;
  // Only keys are passed, so a first-element step would add an empty key; the TOML rules use none.
  for (const auto& step : path) keys.emplace_back(step.key);
  auto value = doc->get(keys);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Non-empty and made only of `allowed`.
bool made_of(std::string_view s, std::string_view allowed) {
  return !s.empty() && s.find_first_not_of(allowed) == std::string_view::npos;
}

// An integer or a float of the YAML core schema.
bool is_core_number(std::string_view s) {
  constexpr std::string_view digits = "0123456789";
  // "0o17" is a number; a bare "0o" is not, because made_of rejects the empty rest.
  if (s.starts_with("0o")) return made_of(s.substr(2), "01234567");
  if (s.starts_with("0x")) return made_of(s.substr(2), "0123456789abcdefABCDEF");
  // The NaN forms are tested before the sign is stripped, so "-.nan" counts as a string.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
  // For example, "1.5e-3": the exponent "3" is all digits, and s becomes "1.5" for the checks
  // below.
  const auto e = s.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view exponent = s.substr(e + 1);
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
    if (!made_of(exponent, digits)) return false;
    s = s.substr(0, e);
  }
  const auto dot = s.find('.');
  if (dot == std::string_view::npos) return made_of(s, digits);
  const std::string_view whole = s.substr(0, dot), fraction = s.substr(dot + 1);
  // ".5" and "5." are numbers, but "." alone is not, because its fraction is empty.
  if (whole.empty()) return made_of(fraction, digits);
  return made_of(whole, digits) && (fraction.empty() || made_of(fraction, digits));
}

// A plain scalar that the YAML core schema resolves to null, a boolean or a
// number is not a string.
bool plain_scalar_is_string(std::string_view s) {
  static constexpr std::array<std::string_view, 10> words = {
      "~", "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE"};
  // An empty plain scalar resolves to null.
  if (s.empty()) return false;
  for (auto w : words) {
    if (s == w) return false;
  }
  return !is_core_number(s);
}

bool yaml_is_string(const YAML::Node& node) {
  if (!node.IsScalar()) return false;
  const std::string& tag = node.Tag();
  // "!" is the non-specific tag that quoted scalars carry.
  if (tag == "!" || tag == "tag:yaml.org,2002:str") return true;  // quoted, or !!str
  if (tag.starts_with("tag:yaml.org,2002:")) return false;        // !!int, !!bool, ...
  // Untagged plain, or an application tag: looked through to the scalar itself.
  return plain_scalar_is_string(node.Scalar());
}

std::optional<std::string> from_yaml(std::string_view text, const std::vector<Step>& path) {
  auto loaded = load_yaml(text);
  if (!loaded) return std::nullopt;
  try {
    YAML::Node at = *loaded;
    for (const auto& step : path) {
      if (step.first) {
        if (!at.IsSequence() || at.size() == 0) return std::nullopt;
        // reset rebinds `at`; plain assignment would overwrite the referenced node's content, and
        // the const operator[] avoids inserting a missing key.
        at.reset(std::as_const(at)[0]);
      } else {
        if (!at.IsMap()) return std::nullopt;
        const YAML::Node next = std::as_const(at)[std::string(step.key)];
        if (!next.IsDefined()) return std::nullopt;
        at.reset(next);
      }
    }
    if (!yaml_is_string(at)) return std::nullopt;
    return at.Scalar();
  } catch (const YAML::Exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> model_in_config(std::string_view tool_id, std::string_view text) {
  const ModelRule* rule = rule_for(tool_id);
  if (rule == nullptr) return std::nullopt;
  std::optional<std::string> model;
  switch (rule->format) {
    case Format::json:
      model = from_json(tool_id, text, rule->path);
      break;
    case Format::toml:
      model = from_toml(text, rule->path);
      break;
    case Format::yaml:
      model = from_yaml(text, rule->path);
      break;
  }
  if (model && rule->after_slash) {
    // For example, "provider/model-x" gives "model-x"; a value with no slash is kept, and "a/"
    // gives an empty string.
    if (auto slash = model->rfind('/'); slash != std::string::npos)
      model = model->substr(slash + 1);
  }
  return model;
}

}  // namespace parvo
