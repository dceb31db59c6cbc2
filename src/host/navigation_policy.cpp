/*
 * Own-origin addresses load; an address with a colon whose scheme is http or https, in any letter
 * case, goes outside; all else, colonless text included, is refused.
 */
#include "host/navigation_policy.hpp"

#include "core/ascii_case.hpp"
#include "host/trusted_origin.hpp"

namespace parvo::host {

Navigation decide_navigation(std::string_view uri,
                             const std::vector<std::string>& trusted_origins) {
  if (from_origin(uri, trusted_origins)) return Navigation::load;
  const std::string_view scheme = uri.substr(0, uri.find(':'));
  if (scheme.size() < uri.size() &&
      (ascii_iequals(scheme, "http") || ascii_iequals(scheme, "https"))) {
    return Navigation::open_outside;
  }
  return Navigation::refuse;
}

}  // namespace parvo::host
