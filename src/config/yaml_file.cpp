#include "config/yaml_file.hpp"

#include <array>
#include <cctype>
#include <set>
#include <stdexcept>
#include <vector>

#include "config/text_file.hpp"
#include "config/yaml_load.hpp"
#include "core/ascii_case.hpp"
#include "core/nesting.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";

// Aliases may repeat a node many times over (or contain themselves): walks
// stop at the nesting limit and after this many nodes.
constexpr std::size_t kMaxNodes = 1'000'000;

struct TooComplex : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Walk {
 public:
  // Call on entering a node; the returned guard leaves it.
  auto enter(const YAML::Node& node) {
    if (++visited_ > kMaxNodes) throw TooComplex("YAML 内容过大（别名展开过多）");
    for (const auto& up : path_) {
      if (up.is(node)) throw TooComplex("YAML 含有引用自身的别名");
    }
    if (path_.size() >= static_cast<std::size_t>(kMaxNesting)) {
      throw TooComplex("YAML 嵌套超过 " + std::to_string(kMaxNesting) + " 层");
    }
    path_.push_back(node);
    struct Leave {
      std::vector<YAML::Node>& path;
      ~Leave() { path.pop_back(); }
    };
    return Leave{path_};
  }

 private:
  std::vector<YAML::Node> path_;
  std::size_t visited_ = 0;
};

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

// No byte-order mark, C1 control, or Unicode line or paragraph separator.
bool is_plain_unicode(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    if (a == 0xC2 && b >= 0x80 && b <= 0x9F) return false;
    if (i + 2 < s.size()) {
      const auto c = static_cast<unsigned char>(s[i + 2]);
      if (a == 0xE2 && b == 0x80 && (c == 0xA8 || c == 0xA9)) return false;
      if (a == 0xEF && b == 0xBB && c == 0xBF) return false;
    }
  }
  return true;
}

// Text that reads back as itself when written plain, anywhere (key or
// value): letters, digits and a few marks, no indicator first, no ": " or
// " #", no line breaks or invisible characters. Its type is another matter.
bool plain_chars_are_safe(std::string_view s) {
  if (s.empty()) return false;
  const auto first = static_cast<unsigned char>(s.front());
  if (!(std::isalnum(first) || first == '_' || first == '/' || first >= 0x80)) return false;
  if (s.back() == ' ' || s.back() == ':') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) continue;
    if (std::isalnum(c) ||
        std::string_view("_./@+=-~").find(static_cast<char>(c)) != std::string_view::npos) {
      continue;
    }
    if (c == ':' && s[i + 1] != ' ') continue;
    if (c == ' ' && s[i + 1] != '#') continue;
    return false;
  }
  return is_plain_unicode(s);
}

bool is_string_tag(const std::string& tag) {
  return tag == "!" || tag == kStrTag;
}

// What a node means, as text: kind, tag and content, so that two nodes that
// read as the same data compare equal however they were written.
void meaning(const YAML::Node& node, Walk& walk, std::string& out) {
  auto guard = walk.enter(node);
  const std::string& tag = node.Tag();
  switch (node.Type()) {
    case YAML::NodeType::Map:
      out += "{" + (tag == "?" || tag.empty() ? std::string() : tag) + "|";
      for (const auto& entry : node) {
        meaning(entry.first, walk, out);
        out += ':';
        meaning(entry.second, walk, out);
        out += ',';
      }
      out += '}';
      return;
    case YAML::NodeType::Sequence:
      out += "[" + (tag == "?" || tag.empty() ? std::string() : tag) + "|";
      for (const auto& item : node) {
        meaning(item, walk, out);
        out += ',';
      }
      out += ']';
      return;
    case YAML::NodeType::Scalar: {
      const std::string& text = node.Scalar();
      std::string kind = tag;
      if (is_string_tag(tag)) {
        kind = "str";
      } else if (tag == "?" || tag.empty()) {
        kind = plain_would_change_type(text) ? "plain" : "str";
      }
      out +=
          "s" + std::to_string(kind.size()) + ":" + kind + std::to_string(text.size()) + ":" + text;
      return;
    }
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
      out += "~";
      return;
  }
}

std::string meaning(const YAML::Node& node) {
  Walk walk;
  std::string out;
  meaning(node, walk, out);
  return out;
}

// YAML forbids a key twice in one mapping; a reader would take one of them
// and a writer change the other.
std::optional<std::string> repeated_key(const YAML::Node& node, Walk& walk) {
  auto guard = walk.enter(node);
  if (node.IsMap()) {
    std::set<std::string> seen;
    for (const auto& entry : node) {
      if (!seen.insert(meaning(entry.first)).second) {
        const std::string name = entry.first.IsScalar() ? entry.first.Scalar()
                                 : entry.first.IsNull() ? std::string("null")
                                                        : std::string("(复合键)");
        return "第 " + std::to_string(entry.first.Mark().line + 1) + " 行: 键 " + name +
               " 重复出现";
      }
      if (auto found = repeated_key(entry.second, walk)) return found;
    }
  } else if (node.IsSequence()) {
    for (const auto& item : node) {
      if (auto found = repeated_key(item, walk)) return found;
    }
  }
  return std::nullopt;
}

void emit_scalar_text(YAML::Emitter& out, const std::string& text, bool plain) {
  if (!plain) {
    if (!is_plain_unicode(text)) out << YAML::EscapeNonAscii;
    out << YAML::DoubleQuoted;
  }
  out << text;
}

void emit(YAML::Emitter& out, const YAML::Node& node, Walk& walk) {
  auto guard = walk.enter(node);
  const std::string& tag = node.Tag();
  const bool plain_untagged = tag == "?" || tag.empty();
  if (!plain_untagged && !is_string_tag(tag)) {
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
        emit(out, entry.first, walk);
        out << YAML::Value;
        emit(out, entry.second, walk);
      }
      out << YAML::EndMap;
      break;
    case YAML::NodeType::Sequence:
      out << YAML::BeginSeq;
      for (const auto& item : node) emit(out, item, walk);
      out << YAML::EndSeq;
      break;
    case YAML::NodeType::Scalar: {
      const std::string& text = node.Scalar();
      // A plain scalar that is no string (a number, a date) goes back as it
      // was written; strings are written plain only where that is safe.
      const bool as_written = plain_untagged && plain_would_change_type(text);
      const bool is_string = plain_untagged || is_string_tag(tag);
      emit_scalar_text(out, text,
                       as_written || (plain_chars_are_safe(text) &&
                                      !(is_string && plain_would_change_type(text))));
      break;
    }
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
      out << YAML::Null;
      break;
  }
}

}  // namespace

Result<YAML::Node> parse_yaml_text(std::string_view text, const std::string& shown) {
  if (trim_space(text).empty()) return YAML::Node(YAML::NodeType::Map);
  const std::string failed = "解析 YAML 失败 (" + shown + "): ";
  auto docs = load_yaml_all(text);
  if (!docs) return fail(failed + docs.error());
  // Only the first document would be written back.
  if (docs->size() > 1) {
    return fail(failed + "文件含有 " + std::to_string(docs->size()) +
                " 个文档（---），无法只改写其中一个");
  }
  if (docs->empty() || docs->front().IsNull()) return YAML::Node(YAML::NodeType::Map);
  YAML::Node root = docs->front();
  if (!root.IsMap()) return fail("YAML 顶层必须是映射: " + shown);
  try {
    Walk walk;
    if (auto repeated = repeated_key(root, walk)) return fail(failed + *repeated);
  } catch (const TooComplex& e) {
    return fail(failed + e.what());
  }
  return root;
}

Result<YAML::Node> read_yaml_mapping(const fs::path& path) {
  auto text = read_existing_text(path);
  if (!text) return fail(text.error());
  return parse_yaml_mapping(*text, path);
}

Result<YAML::Node> parse_yaml_mapping(const std::optional<std::string>& text,
                                      const fs::path& path) {
  if (!text) return YAML::Node(YAML::NodeType::Map);
  return parse_yaml_text(*text, to_utf8(path));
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
  std::string meant;
  try {
    Walk walk;
    emit(out, mapping, walk);
    meant = meaning(mapping);
  } catch (const YAML::Exception& e) {
    return fail(std::string("序列化失败: ") + e.what());
  } catch (const TooComplex& e) {
    return fail(std::string("序列化失败: ") + e.what());
  }
  if (!out.good()) return fail("序列化失败: " + out.GetLastError());
  std::string text = out.c_str();
  if (!text.empty() && text.back() != '\n') text += '\n';
  // The text must read back as the mapping meant, or the file keeps its own.
  auto back = load_yaml_all(text);
  bool same = false;
  try {
    same = back && back->size() == 1 && meaning(back->front()) == meant;
  } catch (const TooComplex&) {
  }
  if (!same) return fail("序列化失败: 生成的 YAML 读回后与应写入的内容不一致");
  return text;
}

}  // namespace parvo
