// A hash of the harness key, so that the key itself is never kept: only
// whether a new start uses the same key matters.
#pragma once

#include <cstdint>
#include <string_view>

namespace parvo {

// SipHash with `c` compression and `d` finalisation rounds over `bytes`.
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::string_view bytes, int c, int d);

// SipHash-1-3, all-zero key, over the key's bytes followed by 0xFF.
std::uint64_t harness_key_hash(std::string_view key);

}  // namespace parvo
