/*
 * Checks the built application context. It covers the table of embedded, compressed assets and how
 * load_asset looks them up and unpacks them. It covers the Content-Security-Policy that policy_for
 * gives each path, and the product, window and permission settings. Most tests read the one shared
 * context() and find the bundled script and style sheet by reading their paths out of /index.html,
 * because their file names are not fixed here. Damage and policy tests copy the context and swap
 * in their own asset table or policy text, so the shared one is never changed.
 */
#include "host/app_context.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include "built_context.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <utility>

namespace parvo::host {
namespace {

// Fails the current test when the path is not in the table, but still returns an empty string so
// the caller's later checks can run and report too.
std::string load(std::string_view path) {
  auto bytes = load_asset(context(), path);
  EXPECT_TRUE(bytes) << path;
  return bytes.value_or("");
}

// Linear search by exact path over the asset array; returns nullptr when nothing matches so
// callers can test the pointer.
const Asset* find(std::string_view path) {
  const Asset* end = context().assets + context().asset_count;
  const Asset* it =
      std::find_if(context().assets, end, [&](const Asset& a) { return a.path == path; });
  return it == end ? nullptr : it;
}

std::string base64_sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest returns 1 on success and sets length to the digest size, 32 bytes for SHA-256.
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
  // Base64 needs 4 characters per 3 input bytes, rounded up: 4 * ((32 + 2) / 3) = 44 characters,
  // the last one a '=' pad.
  std::string encoded(4 * ((length + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest,
                  static_cast<int>(length));
  return encoded;
}

// The paths that /index.html refers to with src= and href=.
std::string referenced(const std::string& html, const std::string& tag) {
  // Returns the first capture group of the first match, or an empty string when nothing matches;
  // an empty path is then found in no table.
  std::smatch m;
  if (!std::regex_search(html, m, std::regex(tag))) return "";
  return m[1];
}

// Reads the bundled module script's path from the page's script tag, since its file name is not
// fixed.
std::string script_path() {
  return referenced(load("/index.html"), R"re(<script type="module"[^>]*\ssrc="([^"]+)")re");
}

// The fixed paths in the table; the script and style sheet under /assets/ are added inside each
// test, because their names are read from the table.
const std::set<std::string> kPaths = {
    "/index.html",
    "/fonts/inter-400.woff2",
    "/fonts/inter-500.woff2",
    "/fonts/inter-600.woff2",
    "/fonts/inter-700.woff2",
    "/fonts/HankenGrotesk.woff2",
    "/fonts/CascadiaMono-Regular.woff2",
    "/fonts/NotoSans-Bold.ttf",
    "/fonts/Lora-BoldItalic.woff2",
    "/icons/tools/claude.svg",
    "/icons/tools/claudecode.svg",
    "/icons/tools/claudedesktop.svg",
    "/icons/tools/clawx.svg",
    "/icons/tools/codebuddy.svg",
    "/icons/tools/codex.svg",
    "/icons/tools/codexdesktop.svg",
    "/icons/tools/cursor.svg",
    "/icons/tools/deepseekharness.svg",
    "/icons/tools/gemini.svg",
    "/icons/tools/geminidesktop.svg",
    "/icons/tools/grok.svg",
    "/icons/tools/openclaw.svg",
    "/icons/tools/opencode.svg",
    "/icons/tools/pi.svg",
    "/icons/tools/qoder.svg",
    "/icons/tools/qwencode.svg",
    "/icons/tools/trae.svg",
    "/icons/tools/traecn.svg",
    "/icons/tools/vscode.svg",
    "/icons/tools/windsurf.svg",
    "/icons/tools/workbuddy.svg",
    "/icons/tools/aider.png",
    "/icons/tools/hermes.png",
    "/icons/tools/nanobot.png",
    "/icons/tools/openfang.png",
    "/icons/tools/picoclaw.png",
    "/icons/tools/zeroclaw.png",
    "/brand/tolvy.png",
    "/brand/parvo-logo.png",
};

TEST(AssetTable, HoldsTheFortyOnePagesFontsAndImages) {
  std::set<std::string> paths;
  std::set<std::string> scripts, sheets;
  for (std::size_t i = 0; i < context().asset_count; ++i) {
    std::string path(context().assets[i].path);
    // set::insert reports false for a repeat, which names the duplicated path.
    EXPECT_TRUE(paths.insert(path).second) << "twice: " << path;
    if (path.starts_with("/assets/") && path.ends_with(".js")) scripts.insert(path);
    if (path.starts_with("/assets/") && path.ends_with(".css")) sheets.insert(path);
  }
  EXPECT_EQ(context().asset_count, 41u);
  ASSERT_EQ(scripts.size(), 1u);
  ASSERT_EQ(sheets.size(), 1u);
  std::set<std::string> expected = kPaths;
  expected.insert(*scripts.begin());
  expected.insert(*sheets.begin());
  EXPECT_EQ(paths, expected);
}

// Each entry must unpack, and its unpacked length must equal the recorded size, which must be
// above zero.
TEST(AssetTable, EveryAssetDecompressesToItsRecordedSize) {
  for (std::size_t i = 0; i < context().asset_count; ++i) {
    const Asset& asset = context().assets[i];
    auto bytes = load_asset(context(), asset.path);
    ASSERT_TRUE(bytes) << asset.path;
    EXPECT_EQ(bytes->size(), asset.size) << asset.path;
    EXPECT_GT(asset.size, 0u) << asset.path;
  }
}

// Paired icons with the same content must point at one compressed blob. The set of first pointers,
// five in all, shows that the pairs do not all share a single blob.
TEST(AssetTable, IdenticalIconsShareOneStoredCopy) {
  const std::pair<const char*, const char*> pairs[] = {
      {"/icons/tools/claudecode.svg", "/icons/tools/claudedesktop.svg"},
      {"/icons/tools/gemini.svg", "/icons/tools/geminidesktop.svg"},
      {"/icons/tools/codebuddy.svg", "/icons/tools/workbuddy.svg"},
      {"/icons/tools/openclaw.svg", "/icons/tools/clawx.svg"},
      {"/icons/tools/trae.svg", "/icons/tools/traecn.svg"},
  };
  std::set<const unsigned char*> copies;
  for (const auto& [first, second] : pairs) {
    const Asset* a = find(first);
    const Asset* b = find(second);
    ASSERT_TRUE(a && b) << first;
    EXPECT_EQ(a->compressed, b->compressed) << first;
    EXPECT_EQ(load(first), load(second)) << first;
    EXPECT_TRUE(load(first).starts_with("<svg")) << first;
    copies.insert(a->compressed);
  }
  EXPECT_EQ(copies.size(), 5u) << "the five pairs are five different drawings";
}

// Lookup is exact: a wrong extension, an empty path, the bare root, a missing leading slash, other
// letter case, a trailing slash or a .. segment all return nothing rather than a normalized match.
TEST(AssetTable, UnknownPathsYieldNothing) {
  for (std::string_view path :
       {"/icons/tools/hermes.svg", "/icons/tools/claude.png", "", "/", "index.html", "/INDEX.HTML",
        "/fonts/", "/index.html/", "/../index.html"})
    EXPECT_FALSE(load_asset(context(), path)) << path;
}

// A one-entry table on a copy of the context, holding bytes that are not valid compressed data;
// load_asset must report failure rather than return partial output.
TEST(AssetTable, DamagedCompressedBytesYieldNothing) {
  const unsigned char garbage[] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01};
  const Asset table[] = {{"/broken.txt", garbage, sizeof garbage, 100}};
  AppContext damaged = context();
  damaged.assets = table;
  damaged.asset_count = 1;
  EXPECT_FALSE(load_asset(damaged, "/broken.txt"));

  // A recorded size that does not match the content is damage too.
  const Asset* css =
      find(referenced(load("/index.html"), R"re(<link rel="stylesheet"[^>]*href="([^"]+)")re"));
  ASSERT_TRUE(css);
  // Valid compressed style-sheet bytes with a recorded size one larger than the real one:
  // load_asset must treat the mismatch as failure.
  const Asset wrong_size[] = {{"/short.css", css->compressed, css->compressed_size, css->size + 1}};
  damaged.assets = wrong_size;
  EXPECT_FALSE(load_asset(damaged, "/short.css"));
}

// A PNG starts with an 8-byte signature, then the IHDR chunk: its 4-byte length, its type at
// offset 12, the width at 16 and the height at 20, both big-endian. Every image here is square.
TEST(AssetTable, PngImagesHaveTheirSizes) {
  const std::pair<const char*, std::uint32_t> sizes[] = {
      {"/icons/tools/aider.png", 48},     {"/icons/tools/hermes.png", 180},
      {"/icons/tools/nanobot.png", 191},  {"/icons/tools/openfang.png", 190},
      {"/icons/tools/picoclaw.png", 256}, {"/icons/tools/zeroclaw.png", 128},
      {"/brand/tolvy.png", 820},          {"/brand/parvo-logo.png", 512},
  };
  // Big-endian 32-bit read; each char is cast to uint8_t first so that a high byte does not
  // sign-extend. For example, the bytes 00 00 00 30 give 48.
  auto be32 = [](const std::string& s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint32_t(std::uint8_t(s[at + 3]));
  };
  for (const auto& [path, side] : sizes) {
    std::string png = load(path);
    // 24 bytes is the least needed to reach the end of the height field.
    ASSERT_GE(png.size(), 24u) << path;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << path;
    EXPECT_EQ(png.substr(12, 4), "IHDR") << path;
    EXPECT_EQ(be32(png, 16), side) << path << " width";
    EXPECT_EQ(be32(png, 20), side) << path << " height";
  }
}

TEST(AssetTable, FontsAreWoff2OrTrueType) {
  for (const std::string& path : kPaths) {
    if (!path.starts_with("/fonts/")) continue;
    std::string font = load(path);
    // A TrueType file starts with the version bytes 00 01 00 00, and a WOFF2 file with the ASCII
    // tag wOF2. The string is built with an explicit length of 4 because it holds NUL bytes.
    std::string magic = path.ends_with(".ttf") ? std::string("\0\1\0\0", 4) : "wOF2";
    EXPECT_EQ(font.substr(0, 4), magic) << path;
  }
}

// The page is only a shell: fixed doctype, language and theme, viewport, title and an empty root
// div. It has exactly one script, a module, whose path must be in the table, and one stylesheet
// link.
TEST(PageDocument, IsTheShellTheScriptRendersInto) {
  std::string html = load("/index.html");
  EXPECT_TRUE(html.starts_with("<!doctype html>")) << html;
  EXPECT_NE(html.find(R"(<html lang="zh-CN" data-theme="light">)"), std::string::npos);
  EXPECT_NE(html.find(R"(<meta charset="UTF-8")"), std::string::npos);
  EXPECT_NE(html.find(R"(content="width=device-width, initial-scale=1.0")"), std::string::npos);
  EXPECT_NE(html.find("<title>Parvo</title>"), std::string::npos);
  EXPECT_NE(html.find(R"(<div id="root"></div>)"), std::string::npos);
  // Counts matches by restarting the search one past each hit, so overlapping matches also count.
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("<script"), 1u);
  EXPECT_EQ(count(R"(<script type="module")"), 1u);
  EXPECT_EQ(count(R"(rel="stylesheet")"), 1u);
  EXPECT_TRUE(find(script_path())) << script_path();
}

// Each family's @font-face rule must appear in minified form, and the sheet must name these font
// files by their served paths.
TEST(PageDocument, StyleSheetDeclaresTheFontFamilies) {
  std::string css =
      load(referenced(load("/index.html"), R"re(<link rel="stylesheet"[^>]*href="([^"]+)")re"));
  // The minifier may drop the quotes around a family name.
  for (std::string family : {"Inter", "Hanken Grotesk", "CascadiaMono", "Noto Sans"})
    EXPECT_TRUE(
        std::regex_search(css, std::regex("@font-face\\{font-family:\"?" + family + "\"?;")))
        << family;
  for (const char* file :
       {"/fonts/inter-400.woff2", "/fonts/inter-700.woff2", "/fonts/HankenGrotesk.woff2",
        "/fonts/CascadiaMono-Regular.woff2", "/fonts/NotoSans-Bold.ttf"})
    EXPECT_NE(css.find(file), std::string::npos) << file;
}

// The base policy that every non-page path receives; the page's policy adds the script hash after
// script-src 'self'.
constexpr std::string_view kPolicy =
    "default-src 'self'; "
    "img-src 'self' data:; "
    "font-src 'self' data:; "
    "script-src 'self'; "
    "style-src 'self' 'unsafe-inline'; "
    "connect-src 'self' https: http:; "
    "base-uri 'none'; "
    "form-action 'none'";

// The hash source is "'sha256-" (8 characters), then 44 base64 characters, then a closing quote:
// 53 in all. The page policy is the base with the 17-character text "script-src 'self'" replaced
// by itself plus a space and the hash.
TEST(Policy, PageCarriesTheHashOfTheServedScript) {
  std::string hash = "'sha256-" + base64_sha256(load(script_path())) + "'";
  EXPECT_EQ(hash.size(), 53u);
  EXPECT_EQ(context().script_hash, hash);
  std::string expected(kPolicy);
  expected.replace(expected.find("script-src 'self'"), 17, "script-src 'self' " + hash);
  EXPECT_EQ(policy_for(context(), "/index.html"), expected);
}

// Only /index.html gets the hash: the script itself, another asset and an unknown path all get the
// base policy unchanged.
TEST(Policy, OtherAssetsGetThePolicyWithoutTheHash) {
  EXPECT_EQ(context().csp, kPolicy);
  for (std::string_view path :
       {script_path(), std::string("/icons/tools/claude.svg"), std::string("/nope")})
    EXPECT_EQ(policy_for(context(), path), kPolicy) << path;
}

// With a fixture policy, the hash joins an existing script-src directive wherever it stands. When
// there is none, a new script-src holding only the hash is appended at the end; noscript-src shows
// that the whole directive name must match. Non-page paths get the policy unchanged.
TEST(Policy, HashJoinsTheScriptSourcesWhereverTheyStand) {
  const std::pair<const char*, const char*> cases[] = {
      {"script-src 'self'", "script-src 'self' 'sha256-x'"},
      {"default-src 'self'; script-src 'self'; style-src 'self'",
       "default-src 'self'; script-src 'self' 'sha256-x'; style-src 'self'"},
      {"default-src 'self'", "default-src 'self'; script-src 'sha256-x'"},
      {"default-src 'self'; noscript-src 'self'",
       "default-src 'self'; noscript-src 'self'; script-src 'sha256-x'"},
  };
  for (const auto& [csp, expected] : cases) {
    AppContext fixture = context();
    fixture.csp = csp;
    fixture.script_hash = "'sha256-x'";
    EXPECT_EQ(policy_for(fixture, "/index.html"), expected) << csp;
    EXPECT_EQ(policy_for(fixture, "/other.css"), csp) << csp;
  }
}

// Pins the product metadata and the main window's geometry and flags: undecorated, transparent and
// centred, with the engine arguments passed on as one string.
TEST(Context, ProductAndWindow) {
  const AppContext& c = context();
  EXPECT_EQ(c.product_name, "Parvo");
  EXPECT_EQ(c.version, "0.1.70");
  EXPECT_EQ(c.identifier, "com.pvtolvy.desktop");
  const WindowConfig& w = c.window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Parvo");
  EXPECT_EQ(w.url, "/index.html");
  EXPECT_EQ((std::array{w.width, w.height, w.min_width, w.min_height}),
            (std::array{1160, 680, 900, 560}));
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.transparent);
  EXPECT_EQ(w.browser_args,
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --disk-cache-size=1");
}

// Checks the grants both ways: each operation the page calls is listed, and the listed unused ones
// are absent. The link opener is limited to four URL scopes, in this order.
TEST(Context, GrantsTheWindowOperationsThePageUsesAndNoOthers) {
  const auto& granted = context().granted;
  auto has = [&](std::string_view op) {
    return std::find(granted.begin(), granted.end(), op) != granted.end();
  };
  for (std::string_view op :
       {"window.is_maximized", "window.minimize", "window.maximize", "window.unmaximize",
        "window.toggle_maximize", "window.set_size", "window.center", "window.destroy",
        "window.close", "window.hide", "window.start_dragging", "window.inner_size", "event.listen",
        "event.unlisten", "opener.open_url", "opener.reveal_item_in_dir"})
    EXPECT_TRUE(has(op)) << op;
  for (std::string_view op :
       {"window.set_decorations", "window.set_always_on_top", "window.set_fullscreen",
        "window.set_position", "window.set_min_size", "window.set_title", "opener.open_path"})
    EXPECT_FALSE(has(op)) << op;
  EXPECT_EQ(context().open_url_scopes,
            (std::vector<std::string_view>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

}  // namespace
}  // namespace parvo::host
