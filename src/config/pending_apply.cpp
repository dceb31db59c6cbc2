// Placeholder until the configuration writers are built.
#include "core/command_bodies.hpp"
#include "core/not_yet.hpp"

namespace parvo {

// The arguments are not looked at: the result is always what not_yet gives for the name
// "apply_tool_profile".
Result<bool> apply_tool_profile(const std::string&, const std::string&, const std::string&,
                                const std::optional<std::string>&,
                                const std::optional<std::string>&,
                                const std::optional<std::vector<std::string>>&) {
  return not_yet("apply_tool_profile");
}

}  // namespace parvo
