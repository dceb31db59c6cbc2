// Placeholders until the harness web server is built.
#include "core/command_bodies.hpp"
#include "core/not_yet.hpp"

namespace parvo {

Result<HarnessWebStatus> get_harness_web_status() { return not_yet("get_harness_web_status"); }
Result<HarnessWebStatus> stop_deepseek_harness_web() {
  return not_yet("stop_deepseek_harness_web");
}
Result<HarnessWebStatus> start_deepseek_harness_web(const std::string&) {
  return not_yet("start_deepseek_harness_web");
}
Result<HarnessWebStatus> restart_deepseek_harness_web(const std::string&) {
  return not_yet("restart_deepseek_harness_web");
}
Result<HarnessCloseResult> close_deepseek_harness_web(bool) {
  return not_yet("close_deepseek_harness_web");
}

}  // namespace parvo
