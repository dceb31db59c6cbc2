#include "core/page_resource.hpp"

#include <new>

#include "core/os/os.hpp"

namespace parvo {
namespace {

// From here on a block is worth whole pages of its own; sizes go up to whole
// large pages (2 MiB), which the system may then back with one page each.
constexpr std::size_t kLarge = std::size_t{1} << 20;
constexpr std::size_t kLargePage = std::size_t{2} << 20;

bool from_pages(std::size_t bytes, std::size_t alignment) {
  return bytes >= kLarge && alignment <= 4096;
}

std::size_t whole_pages(std::size_t bytes) {
  return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

}  // namespace

void* PageResource::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (!from_pages(bytes, alignment)) {
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void* at = os::reserve_pages(whole_pages(bytes));
  if (at == nullptr) throw std::bad_alloc();
  return at;
}

void PageResource::do_deallocate(void* at, std::size_t bytes, std::size_t alignment) {
  if (!from_pages(bytes, alignment)) {
    std::pmr::new_delete_resource()->deallocate(at, bytes, alignment);
    return;
  }
  os::release_pages(at, whole_pages(bytes));
}

}  // namespace parvo
