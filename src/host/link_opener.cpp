/*
 * Decides whether the page may hand a URL to the system and then opens it: open_url_op checks that
 * the arguments hold a string "url", matches it against the scope patterns through opener_allows,
 * and only then calls the open function, answering null on success.
 */
#include "host/link_opener.hpp"

#include <string>

namespace parvo::host {
namespace {

bool glob_match(std::string_view pattern, std::string_view text) {
  const auto star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == text;
  const auto head = pattern.substr(0, star);
  if (!text.starts_with(head)) return false;
  const auto rest = pattern.substr(star + 1);
  for (std::size_t i = head.size(); i <= text.size(); ++i) {
    if (glob_match(rest, text.substr(i))) return true;
  }
  return false;
}

}  // namespace

bool opener_allows(const std::vector<std::string_view>& scopes, std::string_view url) {
  for (auto scope : scopes) {
    if (glob_match(scope, url)) return true;
  }
  return false;
}

Result<Json> open_url_op(const Json& args, const std::vector<std::string_view>& scopes,
                         const OpenFn& open) {
  const auto url = args.is_object() ? args.find("url") : args.end();
  if (url == args.end() || !url->is_string()) {
    return fail("invalid args `url` for command `plugin:opener|open_url`: expected a string");
  }
  const auto& text = url->get_ref<const std::string&>();
  if (!opener_allows(scopes, text)) return fail("opener.open_url not allowed for " + text);
  if (auto opened = open(text); !opened) return fail(opened.error());
  return Json(nullptr);
}

}  // namespace parvo::host
