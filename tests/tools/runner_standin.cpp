// A Windows test program for scripts/windows-runner-checks.sh: it passes or
// fails in the ways the Windows step must judge, chosen by PARVO_STANDIN.
// PARVO_STANDIN_MARKS names a folder where a once-only behaviour leaves its
// mark, outside the Wine prefix, so that a second run sees it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string mode() {
  const char* m = std::getenv("PARVO_STANDIN");
  return m ? m : "";
}

// True the first time a mark of this name is asked for.
bool first_time(const char* name) {
  const char* dir = std::getenv("PARVO_STANDIN_MARKS");
  if (!dir) return false;
  const std::string path = std::string(dir) + "\\" + name;
  if (std::ifstream(path)) return false;
  std::ofstream(path) << "seen\n";
  return true;
}

// Under Wine the program is a Linux process. It dies of SIGSEGV the way a
// crashing Wine does: the signal's own default action, through the kernel.
[[noreturn]] void die_of_sigsegv() {
  long pid = 39;  // getpid
  asm volatile("syscall" : "+a"(pid) : : "rcx", "r11", "memory");
  struct {
    unsigned long handler, flags, restorer, mask;
  } default_action{};
  long r = 13;  // rt_sigaction(SIGSEGV, SIG_DFL, nullptr, 8)
  register long mask_size asm("r10") = 8;
  asm volatile("syscall"
               : "+a"(r)
               : "D"(11L), "S"(&default_action), "d"(0L), "r"(mask_size)
               : "rcx", "r11", "memory");
  r = 62;  // kill(pid, SIGSEGV)
  asm volatile("syscall" : "+a"(r) : "D"(pid), "S"(11L) : "rcx", "r11", "memory");
  for (;;) Sleep(1000);
}

// What happens after the test summary, as the program ends.
struct AtEnd {
  ~AtEnd() {
    const std::string m = mode();
    if (m == "exit_3_at_end") std::_Exit(3);
    if (m == "sigsegv_after_summary") die_of_sigsegv();
    if (m == "sigsegv_once_after_summary" && first_time("sigsegv")) die_of_sigsegv();
    if (m == "hang_after_summary") Sleep(INFINITE);
  }
} at_end;

bool neighbour_ran = false;

TEST(Standin, First) {
  const std::string m = mode();
  neighbour_ran = true;
  if (m == "fails_once") {
    EXPECT_FALSE(first_time("fails_once")) << "failed on its first run";
  }
  if (m == "fails_on_a_fresh_prefix") {
    // Passes only where an earlier run left its key in the prefix.
    HKEY key = nullptr;
    DWORD created = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\ParvoRunnerCheck", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, &created),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_NE(created, static_cast<DWORD>(REG_CREATED_NEW_KEY)) << "the prefix was fresh";
  }
  if (m == "ends_after_a_failed_case") ADD_FAILURE() << "a failed case before the end";
}

TEST(Standin, Second) {
  const std::string m = mode();
  if (m == "fails_after_its_neighbour") {
    EXPECT_FALSE(neighbour_ran) << "its neighbour ran first";
  }
  if (m == "ends_after_a_failed_case") {
    std::fflush(stdout);
    std::_Exit(0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
