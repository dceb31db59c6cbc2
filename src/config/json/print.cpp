/*
 * Writes a Json value as indented text by recursing over objects and arrays, one member or element
 * to a line. Scalars go through the library's dump in strict mode, so invalid UTF-8 throws instead
 * of being replaced. A binary value that carries a number's original text is written as that text.
 */
#include "config/json/print.hpp"

#include <stdexcept>

#include "core/json_as_written.hpp"

namespace parvo::json {
namespace {

struct Printer {
  std::string& out;
  std::string_view unit, newline;

  void pad(std::string_view indent, std::size_t levels) {
    out += indent;
    for (std::size_t k = 0; k < levels; ++k) out += unit;
  }

  void value(const Json& v, std::string_view indent, std::size_t level) {
    switch (v.type()) {
      case Json::value_t::object:
      case Json::value_t::array: {
        const bool object = v.is_object();
        // An empty object or array stays on one line, with no newline or padding inside.
        if (v.empty()) {
          out += object ? "{}" : "[]";
          return;
        }
        out += object ? '{' : '[';
        bool first = true;
        for (const auto& [key, item] : v.items()) {
          if (!first) out += ',';
          first = false;
          out += newline;
          pad(indent, level + 1);
          if (object) {
            // The key is wrapped in a Json so that dump applies string escaping and quoting to it.
            out += Json(key).dump(-1, ' ', false, Json::error_handler_t::strict);
            out += ": ";
          }
          value(item, indent, level + 1);
        }
        out += newline;
        pad(indent, level);
        out += object ? '}' : ']';
        return;
      }
      case Json::value_t::binary: {
        const auto* text = number_text(v);
        // This std::invalid_argument is a std::logic_error, so serialise_failure shows its message
        // as it stands.
        if (text == nullptr) throw std::invalid_argument("二进制值无法写成 JSON");
        out.append(text->begin(), text->end());
        return;
      }
      default:
        out += v.dump(-1, ' ', false, Json::error_handler_t::strict);
    }
  }
};

}  // namespace

void print(const Json& value, std::string& out, std::string_view unit, std::string_view newline,
           std::string_view indent) {
  Printer{out, unit, newline}.value(value, indent, 0);
}

std::string serialise_failure(const std::exception& e) {
  std::string why = "无法生成 JSON 文本";
  // Library exceptions are tested first; only one library error id gets its own wording, and all
  // others keep the generic text.
  if (const auto* library = dynamic_cast<const Json::exception*>(&e)) {
    if (library->id == 316) why = "含有无效的 UTF-8 文本";
  } else if (dynamic_cast<const std::logic_error*>(&e) != nullptr) {
    why = e.what();  // our own reasons, in Chinese
  }
  return "序列化失败: " + why;
}

}  // namespace parvo::json
