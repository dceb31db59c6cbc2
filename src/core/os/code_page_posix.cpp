// UTF-8 to and from GBK, which stands in here for a Chinese system's code
// pages (the native build on Linux).
#include <iconv.h>

#include <cerrno>

#include "core/os/os.hpp"

namespace parvo::os {

namespace {

// Converts with iconv; `bad` appends a stand-in for the sequence at `in` that
// cannot be converted and answers how many bytes it covers.
template <typename Bad>
std::string convert(const char* to, const char* from, std::string_view text, Bad bad) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char buf[4096];
  while (in_left > 0) {
    char* o = buf;
    std::size_t o_left = sizeof buf;
    const std::size_t rc = ::iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, static_cast<std::size_t>(o - buf));
    if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    const std::size_t skip = bad(in, in_left, errno, out);
    in += skip;
    in_left -= skip;
  }
  ::iconv_close(cd);
  return out;
}

}  // namespace

std::string utf8_to_gbk(std::string_view utf8) {
  return convert("GBK", "UTF-8", utf8,
                 [](const char* in, std::size_t in_left, int error, std::string& out) {
                   // A character GBK lacks, or a broken sequence: one '?' for it.
                   const auto lead = static_cast<unsigned char>(*in);
                   std::size_t skip = error == EINVAL ? in_left : 1;
                   if (error == EILSEQ && lead >= 0xC2 && lead <= 0xF4) {
                     const std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                     while (skip < want && skip < in_left &&
                            (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) {
                       ++skip;
                     }
                   }
                   out += '?';
                   return skip;
                 });
}

std::string oem_to_utf8(std::string_view bytes) {
  return convert("UTF-8", "GBK", bytes, [](const char*, std::size_t, int, std::string& out) {
    out += "\xEF\xBF\xBD";  // one U+FFFD for a byte GBK cannot read
    return std::size_t{1};
  });
}

}  // namespace parvo::os
