// The harness web server commands: start, watch, stop, restart and close the
// local "dsh web" server, one command at a time under the shared lock.
#include <string>
#include <thread>

#include "core/catalog.hpp"
#include "core/locate.hpp"
#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/tool_path.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"
#include "lifecycle/harness_key_hash.hpp"
#include "lifecycle/harness_processes.hpp"
#include "lifecycle/harness_state.hpp"
#include "lifecycle/lifecycle_commands.hpp"

namespace parvo {
namespace {

using Lock = std::unique_lock<std::mutex>;
using Clock = std::chrono::steady_clock;

constexpr const char* kUrl = "http://127.0.0.1:3080";

HarnessWebStatus harness_running_status(std::optional<std::uint32_t> pid, bool managed) {
  return {"running", kUrl, pid, managed};
}

HarnessWebStatus harness_stopped_status() {
  return {"stopped", kUrl, std::nullopt, false};
}

bool has_control_character(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// `found` is the dsh that detection found: the server is that copy.
os::ChildSpec server_child(const std::string& key, const std::string& found) {
  os::ChildSpec spec;
  spec.program = "cmd";
  spec.args = {"/D", "/S", "/C", "dsh web"};
  // The key travels in the environment only: a command line is visible to
  // every process on the machine.
  spec.env = {{"PATH", tool_path_for(found)}, {"PARVO_DSH_API_KEY", key}};
  if (auto home = home_dir()) spec.cwd = to_utf8(*home);
  spec.flags = os::kNewConsole;
  return spec;
}

// Steps after the lock is taken; `key` is trimmed and not empty.
Result<HarnessWebStatus> start_locked(HarnessState& state, const std::string& key) {
  const std::uint64_t hash = harness_key_hash(key);
  if (const auto alive = harness_alive(state); alive.alive) {
    if (state.managed && state.managed->key_hash == hash) {
      // Kept, but ready only once its port answers.
      if (!harness_port_open()) return HarnessWebStatus{"starting", kUrl, alive.pid, true};
      return harness_running_status(alive.pid, true);
    }
    kill_harness(state);
    std::this_thread::sleep_for(state.timings.replace_pause);
  } else if (harness_port_open()) {
    return harness_running_status(std::nullopt, false);
  }

  const auto tool = find_harness_tool(tool_catalog());
  const auto where = tool ? locate_tool(*tool) : ToolLocation{};
  if (!where.found) {
    return fail("未检测到 DeepSeek Harness（dsh），请先在工具卡片点「安装」或「修复」。");
  }
  auto started = os::spawn_held(server_child(key, where.path));
  if (!started) return fail("启动 Harness Web 失败: " + started.error());
  const std::uint32_t pid = started->pid();
  state.managed = ManagedHarness{hash, std::move(*started)};

  const auto deadline = Clock::now() + state.timings.start_deadline;
  for (;;) {
    // A server that ended at once is not Parvo's, whatever holds the port.
    if (!state.managed->process.running()) {
      state.managed.reset();
      return harness_port_open() ? harness_running_status(std::nullopt, false)
                                 : harness_stopped_status();
    }
    if (harness_port_open()) return harness_running_status(pid, true);
    if (Clock::now() >= deadline) return HarnessWebStatus{"starting", kUrl, pid, true};
    std::this_thread::sleep_for(state.timings.poll_pause);
  }
}

// The key's checks; the trimmed key.
Result<std::string> checked_key(const std::string& key) {
  std::string trimmed(trim_space(key));
  if (trimmed.empty()) return fail("请先填写 Harness 密钥");
  if (has_control_character(trimmed)) return fail("Harness 密钥不能包含控制字符");
  return trimmed;
}

}  // namespace

Result<HarnessWebStatus> get_harness_web_status() {
  HarnessState& state = harness_state();
  Lock held = hold_lock(state);
  if (const auto alive = harness_alive(state); alive.alive) {
    // A live process is not yet a server: it is ready once its port answers.
    if (!harness_port_open()) return HarnessWebStatus{"starting", kUrl, alive.pid, true};
    return harness_running_status(alive.pid, true);
  }
  if (harness_port_open()) return harness_running_status(std::nullopt, false);
  return harness_stopped_status();
}

Result<HarnessWebStatus> stop_deepseek_harness_web() {
  HarnessState& state = harness_state();
  Lock held = hold_lock(state);
  if (harness_alive(state).alive) kill_harness(state);
  return harness_stopped_status();
}

Result<HarnessWebStatus> start_deepseek_harness_web(const std::string& key) {
  const auto trimmed = checked_key(key);
  if (!trimmed) return fail(trimmed.error());
  HarnessState& state = harness_state();
  Lock held = hold_lock(state);
  return start_locked(state, *trimmed);
}

Result<HarnessWebStatus> restart_deepseek_harness_web(const std::string& key) {
  HarnessState& state = harness_state();
  // Held through the pause too: a close or stop in between would find
  // nothing running while the server is about to start again.
  Lock held = hold_lock(state);
  if (harness_alive(state).alive) {
    kill_harness(state);
  } else if (harness_port_open()) {
    return fail(
        "检测到端口 3080 被非 Parvo 启动的 Harness 占用，无法自动重启。请先手动关闭它，再重试。");
  }
  std::this_thread::sleep_for(state.timings.replace_pause);
  const auto trimmed = checked_key(key);
  if (!trimmed) return fail(trimmed.error());
  return start_locked(state, *trimmed);
}

Result<HarnessCloseResult> close_deepseek_harness_web(bool close_external) {
  HarnessState& state = harness_state();
  Lock held = hold_lock(state);
  if (harness_alive(state).alive) {
    kill_harness(state);
    std::this_thread::sleep_for(state.timings.close_pause);
    return HarnessCloseResult{true, !harness_port_open(), true,
                              "已关闭由 Parvo 启动的 Harness Web。"};
  }
  if (!harness_port_open())
    return HarnessCloseResult{false, true, false, "Harness Web 当前未在运行。"};
  if (!close_external) {
    return HarnessCloseResult{false, false, false,
                              "端口 3080 被非 Parvo 启动的 Harness 占用。为安全起见未自动关闭；"
                              "如需关闭请手动结束该进程。"};
  }
  const auto listener = find_port_listener();
  if (!listener) {
    return HarnessCloseResult{false, false, false,
                              "无法确定占用端口 3080 的进程，请手动在任务管理器中关闭。"};
  }
  end_process_tree(*listener);
  std::this_thread::sleep_for(state.timings.close_pause);
  const bool closed = !harness_port_open();
  const bool released = !harness_port_open();
  const std::string pid = std::to_string(*listener);
  // taskkill may be refused (a server run as administrator): what the port
  // says afterwards is what the message says.
  if (!released) {
    return HarnessCloseResult{closed, released, false,
                              "未能关闭占用端口 3080 的进程 (PID " + pid +
                                  ")，端口仍被占用。请手动在任务管理器中结束该进程。"};
  }
  return HarnessCloseResult{closed, released, false,
                            "已按你的确认关闭占用端口 3080 的进程 (PID " + pid + ")。"};
}

}  // namespace parvo
