// A libFuzzer target for one reader, chosen at build time (PARVO_FUZZ_READER).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const parvo::fuzz::Entry run = parvo::fuzz::entry(PARVO_FUZZ_READER);
  if (auto finding = run(std::string_view(reinterpret_cast<const char*>(data), size))) {
    std::fprintf(stderr, "finding: %s\n", finding->c_str());
    std::abort();
  }
  return 0;
}
