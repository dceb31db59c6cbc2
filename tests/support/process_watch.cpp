/*
 * Polls for pid files and for processes to end, using /proc on POSIX and process handles on
 * Windows. read_pid and the POSIX process_ends check every 10 ms until their deadline, while on
 * Windows process_ends waits on the handle.
 */
#include "support/process_watch.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace parvo::testing {
namespace {

#ifndef _WIN32
// Running: /proc knows it and it is no zombie (nobody may reap an orphan in
// a container whose first process does not).
bool running(std::uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  const std::string stat = text.str();
  // The state letter is read after the last ')', because the command name in parentheses may
  // itself hold spaces or ')'. For example, "42 (a b) S ..." gives 'S'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  // Zombie and dead states count as ended, and so do a missing file and a line too short to hold a
  // state.
  return state != 'Z' && state != 'X';
}
#endif

}  // namespace

std::optional<std::uint32_t> read_pid(const fs::path& file, std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  for (;;) {
    std::ifstream in(file, std::ios::binary);
    unsigned long pid = 0;
    // A file that is missing, empty or still being written reads as no number or as 0, and the
    // loop tries again.
    if (in >> pid && pid != 0) return static_cast<std::uint32_t>(pid);
    if (Clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

bool process_ends(std::uint32_t pid, std::chrono::milliseconds within) {
#ifdef _WIN32
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  // A process that cannot be opened, such as one already gone, counts as ended.
  if (h == nullptr) return true;
  const bool ended = WaitForSingleObject(h, static_cast<DWORD>(within.count())) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
#else
  const auto until = Clock::now() + within;
  while (running(pid)) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
#endif
}

void end_process(std::uint32_t pid) {
#ifdef _WIN32
  HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (h == nullptr) return;
  TerminateProcess(h, 1);
  // Waits up to 5 seconds so that the process is gone on return; on POSIX, SIGKILL is sent without
  // any wait.
  WaitForSingleObject(h, 5000);
  CloseHandle(h);
#else
  ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

}  // namespace parvo::testing
