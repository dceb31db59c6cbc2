// Benchmark side of scripts/bench-edits.sh for the version scan: twelve fake
// tools, each slower to answer than the last, probed side by side by the
// scan, against the slowest one probed alone. What the scan takes beyond that
// probe is its tail: waiting on the children, not the probes themselves.
// Prints one JSON line: the medians of ROUNDS rounds, in milliseconds.
//   bench_version_scan [ROUNDS]
#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "core/catalog.hpp"
#include "core/detection_commands.hpp"
#include "core/version_probe.hpp"
#include "support/test_env.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using parvo::Json;

constexpr std::size_t kProbes = 12;
constexpr int kFirstMs = 100;
constexpr int kStepMs = 40;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::stoi(argv[1])) : 5;
  parvo::testing::TestEnv env;
  // Tools that a probe reaches through the command interpreter, as npm's
  // shims are; the fake interpreter answers each after its own delay.
  std::vector<std::string> ids;
  Json cases = Json::array();
  for (const auto& tool : parvo::tool_catalog()) {
    const auto name = parvo::tool_command_name(tool.id);
    if (tool.command.empty() || !name || ids.size() == kProbes) continue;
    const int delay = kFirstMs + kStepMs * static_cast<int>(ids.size());
    cases.push_back({{"args", {"/C", *name + " --version"}},
                     {"stdout", *name + " 1.0.0"},
                     {"sleep_ms", delay}});
    env.install_fake(*name);
    ids.push_back(tool.id);
  }
  env.install_fake("cmd", {{"cases", cases}});
  if (ids.size() != kProbes) {
    std::cerr << "only " << ids.size() << " tools with a command in the catalogue\n";
    return 1;
  }

  std::vector<double> scans, slowest;
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    if (parvo::probe_tool_version(ids.back(), std::nullopt, 12).version != "1.0.0") {
      std::cerr << "the slowest probe did not answer\n";
      return 1;
    }
    slowest.push_back(ms_since(start));
    start = Clock::now();
    auto versions = parvo::scan_tool_versions();
    scans.push_back(ms_since(start));
    if (!versions || versions->size() != kProbes) {
      std::cerr << "the scan did not answer for every tool\n";
      return 1;
    }
  }
  const double scan = median(scans), alone = median(slowest);
  std::cout << Json{{"probes", kProbes},
                    {"slowest_delay_ms", kFirstMs + kStepMs * static_cast<int>(kProbes - 1)},
                    {"slowest_alone_ms", alone},
                    {"scan_ms", scan},
                    {"tail_ms", scan - alone}}
                   .dump()
            << std::endl;
  return 0;
}
