/*
 * Implements SipHash. SipState keeps the four 64-bit lanes; absorb xors one message word into v3,
 * runs `c` rounds, then xors the word into v0. siphash seeds the lanes from the key, absorbs each
 * whole eight-byte word, then absorbs a last word made of the remaining bytes with the input
 * length's low byte in its top byte, and finishes with `d` rounds.
 */
#include "lifecycle/harness_key_hash.hpp"

#include <bit>
#include <string>

namespace parvo {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13) ^ v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16) ^ v2;
    v0 += v3;
    v3 = std::rotl(v3, 21) ^ v0;
    v2 += v1;
    v1 = std::rotl(v1, 17) ^ v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(std::uint64_t m, int rounds) {
    v3 ^= m;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= m;
  }
};

// Little-endian word from up to eight bytes.
std::uint64_t word(std::string_view bytes) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    m |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return m;
}

}  // namespace

std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::string_view bytes, int c, int d) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = bytes.size() - bytes.size() % 8;
  for (std::size_t at = 0; at < whole; at += 8) s.absorb(word(bytes.substr(at, 8)), c);
  // For 11 bytes: one whole word is absorbed, then a word built from bytes 8 to 10 with the value
  // 11 in bits 56 to 63.
  s.absorb(word(bytes.substr(whole)) | (static_cast<std::uint64_t>(bytes.size() & 0xff) << 56), c);
  s.v2 ^= 0xff;
  for (int i = 0; i < d; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t harness_key_hash(std::string_view key) {
  std::string bytes(key);
  bytes.push_back(static_cast<char>(0xff));
  return siphash(0, 0, bytes, 1, 3);
}

}  // namespace parvo
