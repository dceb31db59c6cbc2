#include "host/page_source.hpp"

#include "core/os/os.hpp"

namespace parvo::host {

Result<PageSource> page_source(const AppContext& context, std::string_view origin) {
  // Whatever listens on the development port gets every command: a shipped
  // program must not let a variable hand the window to it.
#ifdef PARVO_DEV_SERVER
  if (const auto dev = os::get_env("PARVO_DEV_SERVER"); dev && *dev == "1") {
    return PageSource{std::string(kDevServerOrigin) + "/", {std::string(origin), kDevServerOrigin}};
  }
#endif
  const std::string page(context.window.url);
  if (!load_asset(context, page)) return fail("the window's page " + page + " is not an asset");
  return PageSource{std::string(origin) + page, {std::string(origin)}};
}

}  // namespace parvo::host
