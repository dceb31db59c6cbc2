#include "config/yaml_file.hpp"

#include <array>
#include <string_view>

#include "config/text_file.hpp"
#include "core/ascii_case.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";

// True when a plain scalar with this text would be read back as something
// other than a string (null, boolean, number, date) by a YAML 1.1 or 1.2
// reader. Errs on the side of quoting.
bool plain_would_change_type(std::string_view s) {
  if (s.empty()) return true;
  static constexpr std::array<std::string_view, 26> words = {
      "~",     "null",  "Null", "NULL", "y",  "Y",    "yes",  "Yes",  "YES",
      "n",     "N",     "no",   "No",   "NO", "true", "True", "TRUE", "false",
      "False", "FALSE", "on",   "On",   "ON", "off",  "Off",  "OFF"};
  for (auto w : words) {
    if (s == w) return true;
  }
  std::size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  if (i < s.size() && s[i] == '.') ++i;
  if (i < s.size() && s[i] >= '0' && s[i] <= '9') return true;
  if (s == "<<" || s == "=") return true;
  const std::string lower = ascii_lower(s.substr(i));
  return i > 0 && s[i - 1] == '.' && (lower == "inf" || lower == "nan");
}

bool is_string_scalar(const YAML::Node& node) {
  return node.Tag() == "!" || node.Tag() == kStrTag;
}

void emit(YAML::Emitter& out, const YAML::Node& node) {
  const std::string& tag = node.Tag();
  if (!tag.empty() && tag != "?" && tag != "!" && !(node.IsScalar() && tag == kStrTag)) {
    if (tag.starts_with("tag:yaml.org,2002:")) {
      out << YAML::SecondaryTag(tag.substr(18));
    } else if (tag.starts_with("!")) {
      out << YAML::LocalTag(tag.substr(1));
    } else {
      out << YAML::VerbatimTag(tag);
    }
  }
  switch (node.Type()) {
    case YAML::NodeType::Map:
      out << YAML::BeginMap;
      for (const auto& entry : node) {
        out << YAML::Key;
        emit(out, entry.first);
        out << YAML::Value;
        emit(out, entry.second);
      }
      out << YAML::EndMap;
      break;
    case YAML::NodeType::Sequence:
      out << YAML::BeginSeq;
      for (const auto& item : node) emit(out, item);
      out << YAML::EndSeq;
      break;
    case YAML::NodeType::Scalar: {
      const std::string& text = node.Scalar();
      if (is_string_scalar(node) && plain_would_change_type(text)) out << YAML::DoubleQuoted;
      out << text;
      break;
    }
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
      out << YAML::Null;
      break;
  }
}

}  // namespace

Result<YAML::Node> read_yaml_mapping(const fs::path& path) {
  auto text = read_existing_text(path);
  if (!text) return fail(text.error());
  return parse_yaml_mapping(*text, path);
}

Result<YAML::Node> parse_yaml_mapping(const std::optional<std::string>& text,
                                      const fs::path& path) {
  if (!text || trim_space(*text).empty()) return YAML::Node(YAML::NodeType::Map);
  const std::string shown = to_utf8(path);
  YAML::Node root;
  try {
    root = YAML::Load(*text);
  } catch (const YAML::Exception& e) {
    return fail("解析 YAML 失败 (" + shown + "): " + e.what());
  }
  if (root.IsNull()) return YAML::Node(YAML::NodeType::Map);
  if (!root.IsMap()) return fail("YAML 顶层必须是映射: " + shown);
  return root;
}

void set_yaml_string(YAML::Node& mapping, const std::string& key, const std::string& value) {
  YAML::Node scalar(value);
  scalar.SetTag("!");
  mapping[key] = scalar;
}

Result<std::string> yaml_text(const YAML::Node& mapping) {
  YAML::Emitter out;
  out.SetIndent(2);
  out << YAML::Block;
  try {
    emit(out, mapping);
  } catch (const YAML::Exception& e) {
    return fail(std::string("序列化失败: ") + e.what());
  }
  if (!out.good()) return fail("序列化失败: " + out.GetLastError());
  std::string text = out.c_str();
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

}  // namespace parvo
