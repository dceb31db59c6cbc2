// This process's environment and the folders it names (the native build on
// Linux).
#include <cstdlib>
#include <cstring>

#include "core/os/os.hpp"
#include "core/utf8_path.hpp"

// The block of NAME=value strings, ended by a null pointer, that environment() walks.
extern char** environ;

namespace parvo::os {

// Copied at once: setenv or unsetenv may overwrite the text getenv points at.
std::optional<std::string> get_env(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

void set_env(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void unset_env(std::string_view name) {
  ::unsetenv(std::string(name).c_str());
}

std::vector<std::pair<std::string, std::string>> environment() {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq == nullptr) continue;
    // Split at the first '=', so a value may itself hold '=': "A=b=c" gives A and b=c.
    out.emplace_back(std::string(*e, static_cast<std::size_t>(eq - *e)), std::string(eq + 1));
  }
  return out;
}

std::optional<std::filesystem::path> profile_dir() {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    // An empty variable counts as unset and the next name is tried.
    if (auto v = get_env(name); v && !v->empty()) return to_path(*v);
  }
  return std::nullopt;
}

std::filesystem::path temp_dir() {
  for (const char* name : {"TEMP", "TMPDIR"}) {
    if (auto v = get_env(name); v && !v->empty()) return to_path(*v);
  }
  // When neither TEMP nor TMPDIR is set to a non-empty text.
  return "/tmp";
}

}  // namespace parvo::os
