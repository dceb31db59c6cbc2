// Arena blocks from whole pages and from the heap: each must hold every byte
// written to it, apart from the others, at the alignment asked for, and go
// back where it came from (the sanitizer build sees a block freed the wrong way).
#include "core/page_resource.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace parvo {
namespace {

TEST(PageResource, BlocksOfEverySizeHoldWhatIsWrittenAndGoBack) {
  struct Block {
    std::size_t bytes, alignment;
    unsigned char* at;
  };
  PageResource pages;
  std::vector<Block> blocks;
  // Either side of where blocks start coming from whole pages, and past one large page.
  for (const auto& [bytes, alignment] : std::vector<std::pair<std::size_t, std::size_t>>{
           {64, 8}, {(1u << 20) - 1, 16}, {1u << 20, 64}, {(3u << 20) + 5, 4096}, {100, 256}}) {
    auto* at = static_cast<unsigned char*>(pages.allocate(bytes, alignment));
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignment, 0u) << bytes;
    std::memset(at, static_cast<int>(blocks.size() + 1), bytes);
    blocks.push_back({bytes, alignment, at});
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    const auto mark = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(b.at[0], mark);
    EXPECT_EQ(b.at[b.bytes / 2], mark);
    EXPECT_EQ(b.at[b.bytes - 1], mark);
    pages.deallocate(b.at, b.bytes, b.alignment);
  }
}

}  // namespace
}  // namespace parvo
