#include "config/yaml/yaml_file.hpp"

#include <set>
#include <stdexcept>
#include <vector>

#include "config/text/text_file.hpp"
#include "config/yaml/line_edit.hpp"
#include "config/yaml/scalar.hpp"
#include "config/yaml/yaml_load.hpp"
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

// Where a node begins, as messages give it.
std::string where(const YAML::Node& node) {
  const YAML::Mark mark = node.Mark();
  if (mark.is_null()) return {};
  return yaml::at(static_cast<std::size_t>(mark.line) + 1,
                  static_cast<std::size_t>(mark.column) + 1);
}

class Walk {
 public:
  // Call on entering a node; the returned guard leaves it.
  auto enter(const YAML::Node& node) {
    if (++visited_ > kMaxNodes) throw TooComplex(where(node) + "YAML 内容过大（别名展开过多）");
    for (const auto& up : path_) {
      if (up.is(node)) throw TooComplex(where(node) + "YAML 含有引用自身的别名");
    }
    if (path_.size() >= static_cast<std::size_t>(kMaxNesting)) {
      throw TooComplex(where(node) + "YAML 嵌套超过 " + std::to_string(kMaxNesting) + " 层");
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
        kind = yaml::plain_would_change_type(text) ? "plain" : "str";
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

// Walks every node, so that aliases that contain themselves or expand past
// the limits are refused before anything else walks the mapping.
void walk_all(const YAML::Node& node, Walk& walk) {
  auto guard = walk.enter(node);
  if (node.IsMap()) {
    for (const auto& entry : node) {
      walk_all(entry.first, walk);
      walk_all(entry.second, walk);
    }
  } else if (node.IsSequence()) {
    for (const auto& item : node) walk_all(item, walk);
  }
}

bool is_key(const YAML::Node& node, const std::string& key) {
  return node.IsScalar() && node.Scalar() == key &&
         (node.Tag() == "?" || node.Tag().empty() || is_string_tag(node.Tag()));
}

// The tools' reader takes the last of a key named twice, as it does for any
// key; only a key Parvo sets must stand once, or the edit and the reader
// could meet different entries.
std::optional<std::string> repeated_owned_key(
    const YAML::Node& root, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& value : values) {
    bool seen = false;
    for (const auto& entry : root) {
      if (!is_key(entry.first, value.first)) continue;
      if (seen) return where(entry.first) + "键重复出现";
      seen = true;
    }
  }
  return std::nullopt;
}

void emit_scalar_text(YAML::Emitter& out, const std::string& text, bool plain) {
  if (!plain) {
    if (!yaml::is_plain_unicode(text)) out << YAML::EscapeNonAscii;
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
      const bool as_written = plain_untagged && yaml::plain_would_change_type(text);
      const bool is_string = plain_untagged || is_string_tag(tag);
      emit_scalar_text(out, text,
                       as_written || (yaml::plain_chars_are_safe(text) &&
                                      !(is_string && yaml::plain_would_change_type(text))));
      break;
    }
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
      out << YAML::Null;
      break;
  }
}

// The comment lines (and blank ones) that open the text, ended as the text
// ends its lines.
std::string leading_comments(std::string_view text) {
  const std::string_view line_end = yaml::line_end_of(text);
  std::string out;
  while (!text.empty()) {
    std::size_t at = 0;
    while (at < text.size() && yaml::line_break_width(text, at) == 0) ++at;
    const std::size_t width = yaml::line_break_width(text, at);
    const std::string_view line = text.substr(0, at);
    const std::string_view body = trim_space(line);
    if (!body.empty() && body.front() != '#') break;
    out += line;
    out += line_end;
    text.remove_prefix(line.size() + width);
  }
  return out;
}

// Text written with line feeds, ended as `line_end` says.
std::string with_line_ends(const std::string& text, std::string_view line_end) {
  if (line_end == "\n") return text;
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') {
      out += line_end;
    } else {
      out += c;
    }
  }
  return out;
}

// Whether the text reads back as one document meaning `meant`.
bool reads_back_as(const std::string& text, const std::string& meant) {
  auto back = load_yaml_all(text);
  try {
    return back && back->size() == 1 && meaning(back->front()) == meant;
  } catch (const TooComplex&) {
    return false;
  }
}

}  // namespace

Result<YAML::Node> parse_yaml_text(std::string_view text, const std::string& shown) {
  const std::string failed = "解析 YAML 失败 (" + shown + "): ";
  auto docs = load_yaml_all(text);
  if (!docs) return fail(failed + docs.error());
  // Only the first document would be written back.
  if (docs->size() > 1) {
    return fail(failed + where((*docs)[1]) + "文件含有 " + std::to_string(docs->size()) +
                " 个文档（---），无法只改写其中一个");
  }
  if (docs->empty() || docs->front().IsNull()) return YAML::Node(YAML::NodeType::Map);
  YAML::Node root = docs->front();
  if (!root.IsMap()) return fail("YAML 顶层必须是映射: " + shown);
  try {
    Walk walk;
    walk_all(root, walk);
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
  // Assigning to mapping[key] would change the node in place, and with it
  // every alias of it elsewhere in the file: the mapping is built anew.
  YAML::Node rebuilt(YAML::NodeType::Map);
  bool placed = false;
  for (const auto& entry : mapping) {
    const bool owned = !placed && entry.first.IsScalar() && entry.first.Scalar() == key;
    rebuilt.force_insert(entry.first, owned ? scalar : entry.second);
    placed = placed || owned;
  }
  if (!placed) rebuilt.force_insert(key, scalar);
  mapping.reset(rebuilt);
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
  if (!reads_back_as(text, meant))
    return fail("序列化失败: 生成的 YAML 读回后与应写入的内容不一致");
  return text;
}

Result<std::string> set_yaml_strings(
    const std::optional<std::string>& text, const fs::path& path,
    const std::vector<std::pair<std::string, std::string>>& values) {
  auto mapping = parse_yaml_mapping(text, path);
  if (!mapping) return fail(mapping.error());
  if (auto repeated = repeated_owned_key(*mapping, values)) {
    return fail("解析 YAML 失败 (" + to_utf8(path) + "): " + *repeated);
  }
  YAML::Node meant_mapping = YAML::Clone(*mapping);
  for (const auto& [key, value] : values) set_yaml_string(meant_mapping, key, value);
  std::string meant;
  try {
    meant = meaning(meant_mapping);
  } catch (const TooComplex& e) {
    return fail(std::string("序列化失败: ") + e.what());
  }
  const std::string before = text.value_or("");
  for (const auto reach : {yaml::Reach::value, yaml::Reach::entry}) {
    if (auto edited = yaml::set_top_level_strings(before, *mapping, values, reach)) {
      if (reads_back_as(*edited, meant)) return *edited;
    }
  }
  auto whole = yaml_text(meant_mapping);
  if (!whole) return fail(whole.error());
  // yaml_text writes a line feed only between lines (line ends inside
  // strings are escaped), so each stands for the file's own line end.
  return leading_comments(before) + with_line_ends(*whole, yaml::line_end_of(before));
}

}  // namespace parvo
