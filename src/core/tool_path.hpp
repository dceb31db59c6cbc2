// The PATH a launched tool's console and a version probe get.
#pragma once

#include <string>

namespace parvo {

// The install folders of the runtimes and tools, then every existing folder
// that detection finds a command-line tool in (the catalogue's candidate
// folders, "*" templates listed), then this process's PATH, through
// safe_path.
std::string tool_path();

}  // namespace parvo
