#include "host/link_opener.hpp"

#include <array>
#include <string>

namespace parvo::host {

bool opener_allows(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kPrefixes = {"http://", "https://",
                                                                "mailto:", "tel:"};
  for (auto prefix : kPrefixes) {
    if (url.starts_with(prefix)) return true;
  }
  return false;
}

Result<Json> open_url_op(const Json& args, const OpenFn& open) {
  const Json* url = args.is_object() && args.contains("url") ? &args["url"] : nullptr;
  if (url == nullptr || !url->is_string()) {
    return fail("invalid args `url` for command `plugin:opener|open_url`: expected a string");
  }
  const auto& text = url->get_ref<const std::string&>();
  if (!opener_allows(text)) return fail("opener.open_url not allowed for " + text);
  if (auto opened = open(text); !opened) return fail(opened.error());
  return Json(nullptr);
}

}  // namespace parvo::host
