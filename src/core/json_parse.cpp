#include "core/json_parse.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/nesting.hpp"
#include "core/text_position.hpp"

namespace parvo {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

struct Number {
  std::size_t at, size;
  bool infinite = false;  // beyond a double: the parser sees a 0 in its place
  double value = 0;
};

// One pass before the parser: the number tokens in document order (in valid
// JSON they are exactly the runs of number characters outside strings, in
// the order the parser reports them), and the first bracket past the limit.
struct Scan {
  std::vector<Number> numbers;
  std::string text;  // the input, with infinite numbers replaced
  std::optional<std::size_t> too_deep_at;
};

Scan scan(std::string_view s) {
  Scan out;
  out.text.assign(s);
  int depth = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\') ++i;
      }
      ++i;
      continue;
    }
    if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) {
        out.too_deep_at = i;
        return out;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == '-' || is_digit(c)) {
      std::size_t end = i;
      while (end < s.size() && (is_digit(s[end]) || s[end] == '-' || s[end] == '+' ||
                                s[end] == '.' || s[end] == 'e' || s[end] == 'E')) {
        ++end;
      }
      Number n{i, end - i};
      const std::string token(s.substr(i, end - i));
      if (is_json_number(token)) {
        const double v = std::strtod(token.c_str(), nullptr);
        if (!std::isfinite(v)) {
          n.infinite = true;
          n.value = v;
          // Same length, so the parser's positions stay right.
          out.text.replace(i, n.size, "0" + std::string(n.size - 1, ' '));
        }
      }
      out.numbers.push_back(n);
      i = end;
      continue;
    }
    ++i;
  }
  return out;
}

// What the parser found wrong, said without its "last read: ..." part,
// which quotes the text (a key in it included).
std::string kind_of(std::string_view message) {
  struct Kind {
    std::string_view says, means;
  };
  static constexpr Kind kinds[] = {
      {"unexpected end of input", "内容不完整"},
      {"invalid string", "字符串无效（未转义的控制字符、错误的转义或不是 UTF-8）"},
      {"invalid number", "数字格式错误"},
      {"invalid literal", "无法识别的内容"},
      {"invalid BOM", "字节顺序标记无效"},
      {"expected end of input", "值之后还有多余的内容"},
      {"expected string literal", "此处应为带双引号的键名"},
      {"expected ':'", "键名之后缺少冒号"},
      {"expected ']'", "缺少逗号或右方括号 ]"},
      {"expected '}'", "缺少逗号或右花括号 }"},
  };
  for (const auto& k : kinds) {
    if (message.find(k.says) != std::string_view::npos) return std::string(k.means);
  }
  return "语法错误";
}

// Builds the value without recursion; numbers take their text from the scan.
class Builder {
 public:
  Builder(std::string_view source, const std::vector<Number>& numbers, const NumberReader* reader)
      : source_(source), numbers_(numbers), reader_(reader) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return number(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return number(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return number(Json(v)); }
  bool string(Json::string_t& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(Json::string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t read, const std::string&, const nlohmann::detail::exception& e) {
    error_ = text_position(source_, read > 0 ? read - 1 : 0) + ": " + kind_of(e.what());
    return false;
  }

  Json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  // Where the value went: the root, the end of the open array, or the open
  // object's member under the last key (a repeated key: the last one wins).
  Json* insert(Json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    Json& slot = top[key_];
    slot = std::move(v);
    return &slot;
  }
  bool put(Json v) {
    insert(std::move(v));
    return true;
  }
  bool number(Json v) {
    if (next_ >= numbers_.size()) {
      error_ = "无法读取数字";
      return false;
    }
    const Number& n = numbers_[next_++];
    if (n.infinite) v = Json(n.value);
    if (reader_ != nullptr) v = (*reader_)(std::move(v), source_.substr(n.at, n.size));
    return put(std::move(v));
  }
  bool open(Json v) {
    if (stack_.size() >= static_cast<std::size_t>(kMaxNesting)) {
      error_ = "嵌套超过 " + std::to_string(kMaxNesting) + " 层";
      return false;
    }
    stack_.push_back(insert(std::move(v)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::string_view source_;
  const std::vector<Number>& numbers_;
  const NumberReader* reader_;
  std::size_t next_ = 0;
  Json root_;
  std::vector<Json*> stack_;
  std::string key_;
  std::string error_;
};

Result<Json> parse(std::string_view text, const NumberReader* reader) {
  Scan s = scan(text);
  if (s.too_deep_at) {
    return fail(text_position(text, *s.too_deep_at) + ": 嵌套超过 " + std::to_string(kMaxNesting) +
                " 层");
  }
  Builder builder(text, s.numbers, reader);
  const bool ok = Json::sax_parse(s.text, &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok) return fail(builder.error());
  return std::move(builder.root());
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  return parse(text, nullptr);
}

Result<Json> parse_json(std::string_view text, const NumberReader& number) {
  return parse(text, number ? &number : nullptr);
}

}  // namespace parvo
