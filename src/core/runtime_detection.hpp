// Which runtimes (Node.js, Python, Rust, Go, winget) are installed.
#pragma once

#include "core/catalog.hpp"
#include "core/records.hpp"

namespace parvo {

EnvironmentStatus detect_runtime(const RuntimeEntry& runtime);

}  // namespace parvo
