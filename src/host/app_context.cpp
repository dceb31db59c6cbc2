/*
 * Serves the build's embedded assets. load_asset finds a path by linear search and
 * Brotli-decompresses it into a buffer of its recorded size. policy_for adds the page script's
 * hash to the Content-Security-Policy, for /index.html only.
 */
#include "host/app_context.hpp"

#include <brotli/decode.h>

#include <cstdint>

namespace parvo::host {

std::optional<std::string> load_asset(const AppContext& context, std::string_view path) {
  for (std::size_t i = 0; i < context.asset_count; ++i) {
    const Asset& asset = context.assets[i];
    if (asset.path != path) continue;
    std::string bytes(asset.size, '\0');
    std::size_t written = bytes.size();
    auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
    // A decode failure, or an output size that differs from the recorded one, gives nothing, the
    // same as an unknown path.
    if (BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &written, out) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        written != asset.size)
      return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

std::string policy_for(const AppContext& context, std::string_view path) {
  std::string policy(context.csp);
  if (path != "/index.html" || context.script_hash.empty()) return policy;
  // The page's script is allowed by its hash as well: it joins the script sources.
  std::size_t at = policy.starts_with("script-src ") ? 0 : policy.find("; script-src ");
  if (at == std::string::npos) return policy + "; script-src " + std::string(context.script_hash);
  std::size_t end = policy.find(';', at + 2);
  policy.insert(end == std::string::npos ? policy.size() : end,
                " " + std::string(context.script_hash));
  return policy;
}

}  // namespace parvo::host
