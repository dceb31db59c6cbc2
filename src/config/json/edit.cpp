#include "config/json/edit.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "config/json/print.hpp"
#include "config/json/syntax.hpp"
#include "core/json_parse.hpp"
#include "core/os/os.hpp"

namespace parvo::json {

// Where an object and its members stand in the text.
struct TopLevel::Members {
  struct Member {
    std::string key;
    std::size_t key_at = 0, value_at = 0, value_end = 0;
  };
  std::size_t open = 0, close = 0;
  std::vector<Member> members;
};

namespace {

using Object = TopLevel::Members;
using Member = Object::Member;

struct Edit {
  std::size_t at, end;
  std::string text;
};

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// A key in double or single quotes, or a JSON5 name without quotes.
std::string decode_key(std::string_view token) {
  const bool quoted = token[0] == '"' || token[0] == '\'';
  const std::string_view inner = quoted ? token.substr(1, token.size() - 2) : token;
  if (inner.find('\\') == std::string_view::npos &&
      std::ranges::none_of(inner, [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return std::string(inner);
  }
  // JSON5 keys may hold control characters and escapes JSON has not.
  auto value = parse_json(quoted ? strict_from_json5(token) : "\"" + std::string(token) + "\"");
  return value && value->is_string() ? value->get<std::string>() : std::string(inner);
}

// Past a key: its closing quote, or the end of a name without quotes.
std::size_t key_end(std::string_view s, std::size_t i) {
  if (s[i] == '"' || s[i] == '\'') return skip_value(s, i);
  while (i < s.size() && (is_key_char(s[i]) || s[i] == '\\')) i += s[i] == '\\' ? 6 : 1;
  return std::min(i, s.size());
}

// The object's members. On text that check() did not accept it stops at the
// first thing out of place, so that it can look for a member unchecked.
Object members_of(std::string_view s, std::size_t open) {
  Object o{open, open, {}};
  std::size_t i = open + 1;
  while (true) {
    i = skip_blank(s, i);
    if (i >= s.size() || !(s[i] == '"' || s[i] == '\'' || s[i] == '\\' || is_key_char(s[i]))) {
      break;
    }
    Member m;
    m.key_at = i;
    const std::size_t end = key_end(s, i);
    const std::size_t colon = skip_blank(s, end);
    if (end == i || end > s.size() || colon >= s.size() || s[colon] != ':') break;
    m.key = decode_key(s.substr(i, end - i));
    m.value_at = skip_blank(s, colon + 1);
    if (m.value_at >= s.size()) break;
    m.value_end = std::min(skip_value(s, m.value_at), s.size());
    i = skip_blank(s, m.value_end);
    if (i < s.size() && s[i] == ',') ++i;
    o.members.push_back(std::move(m));
  }
  o.close = i;
  return o;
}

class Editor {
 public:
  explicit Editor(std::string_view s) : s_(s) {
    newline_ = s.find("\r\n") != std::string_view::npos ? "\r\n"
               : s.find('\n') == std::string_view::npos && s.find('\r') != std::string_view::npos
                   ? "\r"
                   : "\n";
  }

  void detect_unit(const Object& top) {
    for (const auto& m : top.members) {
      if (auto indent = line_indent(m.key_at); indent && !indent->empty()) {
        unit_ = std::string(*indent);
        return;
      }
    }
  }

  void diff(const Object& o, const Json& before, const Json& after) {
    std::map<std::string_view, std::size_t> last;
    for (std::size_t k = 0; k < o.members.size(); ++k) last[o.members[k].key] = k;

    std::vector<bool> erased(o.members.size(), false);
    for (std::size_t k = 0; k < o.members.size(); ++k) {
      erased[k] = !after.contains(o.members[k].key);
    }
    std::vector<std::pair<std::string, const Json*>> added;
    for (const auto& [key, value] : after.items()) {
      auto it = last.find(key);
      if (it == last.end()) {
        added.emplace_back(key, &value);
        continue;
      }
      const Member& m = o.members[it->second];
      const auto old = before.find(key);
      if (old != before.end() && *old == value) continue;
      if (old != before.end() && old->is_object() && value.is_object() && s_[m.value_at] == '{') {
        diff(members_of(s_, m.value_at), *old, value);
        continue;
      }
      edits_.push_back({m.value_at, m.value_end, printed(value, member_indent(o, m))});
    }
    const bool comma_taken = erase(o, erased);
    std::optional<std::size_t> last_kept;
    for (std::size_t k = 0; k < o.members.size(); ++k) {
      if (!erased[k]) last_kept = k;
    }
    insert(o, added, last_kept, comma_taken);
  }

  void set(const Object& o, std::string_view key, const Json& value) {
    for (auto m = o.members.rbegin(); m != o.members.rend(); ++m) {
      if (m->key == key) {
        edits_.push_back({m->value_at, m->value_end, printed(value, member_indent(o, *m))});
        return;
      }
    }
    const Json& v = value;
    std::optional<std::size_t> last;
    if (!o.members.empty()) last = o.members.size() - 1;
    insert(o, {{std::string(key), &v}}, last, false);
  }

  // The text with the edits made, written once into a buffer of its size:
  // the text may be tens of megabytes.
  std::string apply() {
    // Edits at one place keep the order they were made in, except that an
    // insertion goes before a removal: removing a comma and putting one back
    // there compose. Sorted by (place, kind, order) rather than stably:
    // stable_sort's scratch buffer is a deprecated call that clang refuses
    // under -Werror.
    std::vector<std::size_t> order(edits_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::sort(order, {}, [&](std::size_t i) {
      return std::tuple(edits_[i].at, edits_[i].end != edits_[i].at, i);
    });
    std::vector<Edit> sorted;
    sorted.reserve(edits_.size());
    for (std::size_t i : order) sorted.push_back(std::move(edits_[i]));
    edits_ = std::move(sorted);
    std::size_t size = s_.size(), cursor = 0;
    for (const auto& e : edits_) {
      if (e.at < cursor) throw std::logic_error("改动的位置相互重叠");
      size = size - (e.end - e.at) + e.text.size();
      cursor = e.end;
    }
    std::string out;
    out.resize_and_overwrite(size, [&](char* room, std::size_t) {
      os::prepare_large_buffer(room, size);
      char* at = room;
      std::size_t from = 0;
      for (const auto& e : edits_) {
        at = std::copy(s_.begin() + from, s_.begin() + e.at, at);
        at = std::copy(e.text.begin(), e.text.end(), at);
        from = e.end;
      }
      at = std::copy(s_.begin() + from, s_.end(), at);
      return static_cast<std::size_t>(at - room);
    });
    return out;
  }

 private:
  // The blanks before `at` on its line, when only blanks precede it there.
  std::optional<std::string_view> line_indent(std::size_t at) const {
    std::size_t from = at;
    while (from > 0 && (s_[from - 1] == ' ' || s_[from - 1] == '\t')) --from;
    if (from > 0 && s_[from - 1] != '\n' && s_[from - 1] != '\r') return std::nullopt;
    return s_.substr(from, at - from);
  }
  // The leading blanks of the line that holds `at`.
  std::string line_start_blanks(std::size_t at) const {
    std::size_t from = at;
    while (from > 0 && s_[from - 1] != '\n' && s_[from - 1] != '\r') --from;
    std::size_t end = from;
    while (end < s_.size() && (s_[end] == ' ' || s_[end] == '\t')) ++end;
    return std::string(s_.substr(from, end - from));
  }
  std::string object_indent(const Object& o) const { return line_start_blanks(o.open); }
  std::string new_member_indent(const Object& o) const {
    for (const auto& m : o.members) {
      if (auto indent = line_indent(m.key_at)) return std::string(*indent);
    }
    return object_indent(o) + unit_;
  }
  std::string member_indent(const Object& o, const Member& m) const {
    if (auto indent = line_indent(m.key_at)) return std::string(*indent);
    return new_member_indent(o);
  }

  std::string printed(const Json& value, std::string_view indent) const {
    std::string out;
    print(value, out, unit_, newline_, indent);
    return out;
  }
  std::string printed_member(const std::string& key, const Json& value,
                             std::string_view indent) const {
    return Json(key).dump(-1, ' ', false, Json::error_handler_t::strict) + ": " +
           printed(value, indent);
  }

  std::size_t comma_after(std::size_t value_end) const {
    const std::size_t j = skip_blank(s_, value_end);
    return j < s_.size() && s_[j] == ',' ? j : std::string_view::npos;
  }

  // Answers whether the comma of the last member that stays was taken.
  // Each member goes alone, with its own comma, so that the comments
  // between removed members stay.
  bool erase(const Object& o, const std::vector<bool>& erased) {
    bool comma_taken = false;
    const std::size_t n = o.members.size();
    // Removed members at the end without a comma of their own take the
    // comma of the last member that stays.
    if (n > 0 && erased[n - 1] &&
        comma_after(o.members[n - 1].value_end) == std::string_view::npos) {
      std::size_t tail = n - 1;
      while (tail > 0 && erased[tail - 1]) --tail;
      if (tail > 0) {
        const std::size_t comma = comma_after(o.members[tail - 1].value_end);
        edits_.push_back({comma, comma + 1, ""});
        comma_taken = true;
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      if (!erased[k]) continue;
      const Member& m = o.members[k];
      const std::size_t comma = comma_after(m.value_end);
      add_erase(m.key_at, comma == std::string_view::npos ? m.value_end : comma + 1);
    }
    return comma_taken;
  }
  // Takes the whole line when nothing else is left on it.
  void add_erase(std::size_t from, std::size_t to) {
    std::size_t b = from;
    while (b > 0 && (s_[b - 1] == ' ' || s_[b - 1] == '\t')) --b;
    std::size_t e = to;
    while (e < s_.size() && (s_[e] == ' ' || s_[e] == '\t')) ++e;
    const bool line_start = b == 0 || s_[b - 1] == '\n' || s_[b - 1] == '\r';
    if (!line_start) {
      edits_.push_back({from, to, ""});
      return;
    }
    if (e < s_.size() && (s_[e] == '\n' || s_[e] == '\r')) {
      if (s_[e] == '\r') ++e;
      if (e < s_.size() && s_[e] == '\n') ++e;
      edits_.push_back({b, e, ""});
      return;
    }
    // Something stays on the line (a comment): it keeps the indentation.
    edits_.push_back({from, e, ""});
  }

  // New members after the last one that stays (`last`), or as the first.
  void insert(const Object& o, const std::vector<std::pair<std::string, const Json*>>& added,
              std::optional<std::size_t> last_kept, bool comma_taken) {
    if (added.empty()) return;
    const std::string indent = new_member_indent(o);
    if (!last_kept) {
      std::string text;
      for (std::size_t k = 0; k < added.size(); ++k) {
        if (k > 0) text += ',';
        text += newline_ + indent + printed_member(added[k].first, *added[k].second, indent);
      }
      // Where removed members stood on lines of their own, their line
      // breaks close the object.
      const bool one_line =
          s_.substr(o.open, o.close - o.open).find('\n') == std::string_view::npos;
      if (o.members.empty() || one_line) text += newline_ + object_indent(o);
      edits_.push_back({o.open + 1, o.open + 1, std::move(text)});
      return;
    }
    const Member& last = o.members[*last_kept];
    const std::size_t comma = comma_after(last.value_end);
    const bool trailing = comma != std::string_view::npos && !comma_taken;
    std::size_t at = comma != std::string_view::npos ? comma + 1 : last.value_end;
    if (!trailing) edits_.push_back({last.value_end, last.value_end, ","});
    // Past the comments that close the last member's line.
    for (std::size_t p = at;;) {
      while (p < s_.size() && (s_[p] == ' ' || s_[p] == '\t')) ++p;
      if (s_.substr(p, 2) == "//") {
        at = s_.find('\n', p);
        if (at == std::string_view::npos) at = s_.size();
        if (at > 0 && s_[at - 1] == '\r') --at;
        break;
      }
      const std::size_t end =
          s_.substr(p, 2) == "/*" ? s_.find("*/", p + 2) : std::string_view::npos;
      if (end == std::string_view::npos ||
          s_.substr(p, end - p).find('\n') != std::string_view::npos) {
        break;
      }
      at = p = end + 2;
    }
    std::string text;
    for (std::size_t k = 0; k < added.size(); ++k) {
      if (k > 0) text += ',';
      text += newline_ + indent + printed_member(added[k].first, *added[k].second, indent);
    }
    if (trailing) text += ',';
    edits_.push_back({at, at, std::move(text)});
  }

  std::string_view s_;
  std::string newline_;
  std::string unit_ = "  ";
  std::vector<Edit> edits_;
};

template <class F>
Result<std::string> edited(F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    return fail(serialise_failure(e));
  }
}

}  // namespace

Result<std::string> rewrite(std::string_view text, std::size_t start, const Json& before,
                            const Json& after) {
  return edited([&] {
    const std::size_t open = skip_blank(text, start);
    Editor editor(text);
    const Object top = members_of(text, open);
    editor.detect_unit(top);
    editor.diff(top, before, after);
    return editor.apply();
  });
}

TopLevel::TopLevel(std::string_view text, std::size_t start)
    : text_(text), members_(std::make_unique<Members>()) {
  const std::size_t open = skip_blank(text, start);
  members_->open = members_->close = open;
  if (open < text.size() && text[open] == '{') *members_ = members_of(text, open);
}

TopLevel::~TopLevel() = default;

bool TopLevel::holds(std::string_view key, const Json& value) const {
  const auto& members = members_->members;
  for (auto m = members.rbegin(); m != members.rend(); ++m) {
    if (m->key != key) continue;
    auto current = parse_json(text_.substr(m->value_at, m->value_end - m->value_at));
    return current && *current == value;
  }
  return false;
}

Result<std::string> TopLevel::with(std::string_view key, const Json& value) const {
  return edited([&] {
    Editor editor(text_);
    editor.detect_unit(*members_);
    editor.set(*members_, key, value);
    return editor.apply();
  });
}

Result<std::optional<std::string>> set_top_level(std::string_view text, std::size_t start,
                                                 std::string_view key, const Json& value) {
  const TopLevel top(text, start);
  if (top.holds(key, value)) return std::optional<std::string>();
  auto out = top.with(key, value);
  if (!out) return fail(out.error());
  return std::optional<std::string>(std::move(*out));
}

}  // namespace parvo::json
