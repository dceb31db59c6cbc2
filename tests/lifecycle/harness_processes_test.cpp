// The parsers of tasklist and netstat output and the key hash.
#include <gtest/gtest.h>

#include "lifecycle/harness_key_hash.hpp"
#include "lifecycle/harness_processes.hpp"

namespace parvo {
namespace {

// Only a LISTENING row, in any letter case and with CRLF or LF ends, whose local address ends in
// exactly :3080 counts; :30800 and a foreign :3080 do not. The PID must be plain decimal within 32
// bits: 4294967295 passes, while 4294967296, signs, letters or trailing text fail. A row with PID
// 0 is passed over for a later one.
TEST(HarnessNetstat, FindsTheListenerOnThePort) {
  const std::string header =
      "\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign Address        "
      "State           PID\r\n";
  const struct {
    std::string lines;
    std::optional<std::uint32_t> pid;
  } cases[] = {
      {"  TCP    0.0.0.0:30800   0.0.0.0:0   LISTENING   111\r\n"
       "  TCP    0.0.0.0:3080    0.0.0.0:0   LISTENING   222\r\n",
       222},
      {"  TCP    [::]:3080    [::]:0    LISTENING    444\r\n", 444},
      {"  TCP    0.0.0.0:3080    0.0.0.0:0   listening   445\n", 445},
      // The port in the foreign address, or a connection that is not listening.
      {"  TCP    127.0.0.1:50000  127.0.0.1:3080  ESTABLISHED  333\r\n", std::nullopt},
      {"  TCP    127.0.0.1:3080  127.0.0.1:50000  ESTABLISHED  334\r\n"
       "  TCP    127.0.0.1:3080  127.0.0.1:50001  TIME_WAIT    0\r\n",
       std::nullopt},
      // Only a plain decimal process id other than 0 counts; later lines are looked at.
      {"  TCP    0.0.0.0:3080    0.0.0.0:0   LISTENING   0\r\n"
       "  TCP    [::]:3080       [::]:0      LISTENING   555\r\n",
       555},
      {"  TCP    0.0.0.0:3080    0.0.0.0:0   LISTENING   12a\r\n", std::nullopt},
      {"  TCP    0.0.0.0:3080    0.0.0.0:0   LISTENING   -5\r\n", std::nullopt},
      {"  TCP    0.0.0.0:3080    0.0.0.0:0   LISTENING   +5\r\n", std::nullopt},
      {"  TCP    0.0.0.0:3080    0.0.0.0:0   LISTENING   4294967296\r\n", std::nullopt},
      {"  TCP    0.0.0.0:3080    0.0.0.0:0   LISTENING   4294967295\r\n", 4294967295u},
      {"  TCP    0.0.0.0:3080    0.0.0.0:0   LISTENING   42 & calc\r\n", std::nullopt},
      {"  TCP    0.0.0.0:3080\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    // Each case follows netstat's header, whose rows never match.
    EXPECT_EQ(netstat_listener_pid(header + c.lines, 3080), c.pid);
  }
}

// The PID must equal a whole quoted field: 123 and 234 do not match inside "1234", and the
// no-tasks notice and empty output list nothing.
TEST(HarnessTasklist, ListsThePidAsAWholeNumber) {
  const std::string row = "\"cmd.exe\",\"1234\",\"Console\",\"1\",\"4,120 K\"\r\n";
  const struct {
    std::string output;
    std::uint32_t pid;
    bool listed;
  } cases[] = {
      {row, 1234, true},
      {row, 123, false},
      {row, 234, false},
      {"INFO: No tasks are running which match the specified criteria.\r\n", 1234, false},
      {"", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output + " " + std::to_string(c.pid));
    EXPECT_EQ(tasklist_lists_pid(c.output, c.pid), c.listed);
  }
}

TEST(HarnessKeyHash, KnownValues) {
  // The reference vectors of the SipHash paper (2-4 rounds, key 00..0f).
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  // The paper's test messages are the bytes 0, 1, 2 and so on; fifteen of them fill one eight-byte
  // block and end in a partial second one.
  std::string fifteen;
  for (char c = 0; c < 15; ++c) fifteen.push_back(c);
  EXPECT_EQ(siphash(k0, k1, "", 2, 4), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash(k0, k1, fifteen, 2, 4), 0xa129ca6149be45e5ULL);

  const struct {
    std::string key;
    std::uint64_t hash;
  } cases[] = {
      {"", 0x30406ea523c53defULL},
      {"sk-test", 0xd18e9adf24902f06ULL},
      {"abcdefgh", 0x5cd7657fa7f96c16ULL},  // 0xFF begins a second block
      {"密钥-01234567", 0xb658ca7acaeaf148ULL},
  };
  // The expected values pin harness_key_hash's output for an empty key, ASCII keys and a non-ASCII
  // key.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(harness_key_hash(c.key), c.hash);
  }
}

}  // namespace
}  // namespace parvo
