// Blocks for an arena: large ones straight from the system in whole pages,
// small ones from the heap.
#pragma once

#include <cstddef>
#include <memory_resource>

namespace parvo {

class PageResource final : public std::pmr::memory_resource {
 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* at, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

}  // namespace parvo
