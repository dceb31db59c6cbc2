// Which runtimes (Node.js, Python, Rust, Go, winget) are installed.
#pragma once

#include "core/catalog.hpp"
#include "core/records.hpp"
#include "core/version_probe.hpp"

namespace parvo {

EnvironmentStatus detect_runtime(const RuntimeEntry& runtime,
                                 int limit_seconds = kVersionCheckSeconds);

}  // namespace parvo
