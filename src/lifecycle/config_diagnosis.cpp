// Whether a tool's configuration file still parses, and the two settings
// that make a parsed file fail in its tool.
#include <algorithm>
#include <cctype>

#include "config/json/json_file.hpp"
#include "config/json/syntax.hpp"
#include "config/mask_secrets.hpp"
#include "config/toml/toml_document.hpp"
#include "config/tool_json_dialect.hpp"
#include "config/yaml/yaml_load.hpp"
#include "core/json.hpp"
#include "core/utf8_path.hpp"
#include "lifecycle/diagnosis.hpp"
#include "lifecycle/tool_display_name.hpp"

namespace parvo {
namespace {

enum class Format { json, toml, yaml };

Format format_of(std::string_view tool_id) {
  if (tool_id == "codex" || tool_id == "codexdesktop" || tool_id == "zeroclaw") return Format::toml;
  if (tool_id == "hermes" || tool_id == "aider") return Format::yaml;
  return Format::json;
}

DiagnosticIssue config_issue_of(std::string_view tool_id, std::string severity, std::string title,
                                std::string detail) {
  return {"config:" + std::string(tool_id),
          "config",
          std::move(severity),
          std::move(title),
          std::move(detail),
          true,
          "重置"};
}

// The string under models.providers.pv.api when every step is an object.
std::optional<std::string> openclaw_api(const Json& doc) {
  const Json* at = &doc;
  for (const char* key : {"models", "providers", "pv"}) {
    if (!at->is_object()) return std::nullopt;
    auto it = at->find(key);
    if (it == at->end()) return std::nullopt;
    at = &*it;
  }
  if (!at->is_object()) return std::nullopt;
  auto api = at->find("api");
  if (api == at->end() || !api->is_string()) return std::nullopt;
  return api->get<std::string>();
}

// A value from the file, as shown in a message: anything that looks like a
// key (pasted into the wrong field) is masked.
std::string shown_file_value(const std::string& value) {
  const bool key_chars = std::ranges::all_of(value, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
  });
  const bool has_digit = std::ranges::any_of(value, [](char c) { return c >= '0' && c <= '9'; });
  const bool looks_like_key = value.starts_with("sk-") || value.starts_with("sk_") ||
                              (key_chars && has_digit && value.size() >= 16);
  return looks_like_key ? mask_secret(value) : value;
}

std::optional<DiagnosticIssue> content_issue(std::string_view tool_id, const Json& doc) {
  const std::string name = tool_display_name(tool_id);
  if (tool_id == "opencode") {
    if (doc.is_object() && (doc.contains("defaultProvider") || doc.contains("defaultModel"))) {
      return config_issue_of(tool_id, "high", name + " 配置含已失效的旧字段",
                             "opencode 不认识 defaultProvider / defaultModel，启动会报 "
                             "Unrecognized keys。请重置后回工具卡片重新接入（新版会写成正确的 "
                             "model: pv/… 格式）。");
    }
  } else if (tool_id == "openclaw") {
    if (auto api = openclaw_api(doc); api && *api != "openai-completions") {
      return config_issue_of(tool_id, "high", name + " 配置的接口类型不对",
                             "OpenClaw 的 provider api 应为 openai-completions，当前是「" +
                                 shown_file_value(*api) +
                                 "」，会导致中转模型调不通。请重置后重新接入。");
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<DiagnosticIssue> config_issue(std::string_view tool_id,
                                            const std::filesystem::path& path,
                                            std::string_view text) {
  bool parsed = false;
  std::string where;  // for a file its tool refuses: the line, column and fault
  Json doc;
  switch (format_of(tool_id)) {
    case Format::toml: {
      auto read = toml::Document::parse(text);
      parsed = read.has_value();
      if (!read) where = "（" + read.error() + "）";
      break;
    }
    case Format::yaml: {
      // Aider and Hermes read exactly one document: a second one stops them.
      auto read = load_yaml_all(text);
      parsed = read && read->size() <= 1;
      if (!read) {
        where = "（" + read.error() + "）";
      } else if (!parsed) {
        const YAML::Mark mark = (*read)[1].Mark();
        where = "（" +
                (mark.is_null() ? std::string()
                                : yaml::at(static_cast<std::size_t>(mark.line) + 1,
                                           static_cast<std::size_t>(mark.column) + 1)) +
                "文件含有多个文档（---））";
      }
      break;
    }
    case Format::json: {
      // Damaged only when the tool's own reader refuses the file; a form it
      // reads that Parvo cannot hold as a value leaves the contents unchecked.
      const json::Dialect dialect = tool_json_dialect(tool_id);
      if (auto checked = json::check(text, dialect); !checked) {
        where = "（" + json::describe(text, checked.error()) + "）";
        break;
      }
      parsed = true;
      if (auto value = parse_config_json(text, dialect)) doc = std::move(*value);
      break;
    }
  }
  if (!parsed) {
    std::filesystem::path shown = path;
    shown.make_preferred();
    return config_issue_of(tool_id, "medium", tool_display_name(tool_id) + " 的配置文件可能损坏",
                           "配置文件 " + to_utf8(shown) + " 语法无法解析" + where +
                               "，工具可能无法启动。可重置（备份为同名 .parvo-bak "
                               "后删除，再到工具卡片重新接入即可）。");
  }
  return content_issue(tool_id, doc);
}

}  // namespace parvo
