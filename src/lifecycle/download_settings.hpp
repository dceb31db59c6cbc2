// The mirrors, download servers and per-file checks that generated scripts
// use, from the "downloads" section of the settings file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace parvo {

// How a downloaded file is verified: a SHA-256 digest (upper or lower case
// hex), or else the Authenticode signer's common name. An empty digest with no
// signer verifies nothing and so fails every file.
struct ArtefactCheck {
  std::string sha256;
  std::string signer;
};

struct DownloadSettings {
  std::string npm_mirror;                   // registry root, no trailing "/"
  std::string pypi_mirror;                  // simple index, ends "/simple"
  std::string go_mirror;                    // Go download root
  std::string go_module_proxy;              // GOPROXY entry
  std::string picoclaw_module;              // module path, ends "/sipeed/picoclaw"
  std::string rustup_mirror;                // rustup root
  std::vector<std::string> github_proxies;  // each takes a full GitHub URL after it
  std::string desktop_server;
  std::string installer_server;
  std::map<std::string, ArtefactCheck> checks;  // by downloaded file name
};

// The built-in settings, parsed and checked once per process; a value that a
// script could not carry safely fails with "下载设置无效: " and its key.
Result<DownloadSettings> download_settings();
Result<DownloadSettings> parse_download_settings(const std::string& settings_json);

// The check for one file name; a file without an entry gets the empty check.
ArtefactCheck check_for(const DownloadSettings& settings, const std::string& file);

}  // namespace parvo
