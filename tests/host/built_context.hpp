// The page's context, built once for every test that reads it.
#pragma once

#include "host/app_context.hpp"

namespace parvo::host {

inline const AppContext& context() {
  static const AppContext built = create_context();
  return built;
}

}  // namespace parvo::host
