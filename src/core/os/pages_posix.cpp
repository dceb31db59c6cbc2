// Whole pages from the kernel; transparent huge pages where it gives them on
// request (madvise mode), so a large arena faults in 2 MiB at a time.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "core/os/os.hpp"

namespace parvo::os {

void* reserve_pages(std::size_t bytes) {
  void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(at, bytes, MADV_HUGEPAGE);  // a hint: without it the pages are small ones
#endif
  return at;
}

void release_pages(void* at, std::size_t bytes) {
  if (at != nullptr) munmap(at, bytes);
}

void prepare_large_buffer(char* data, std::size_t size) {
  // Transparent huge pages, where the system gives them on request: a page
  // fault is costly on some machines (virtual ones above all).
  constexpr std::size_t kLarge = std::size_t{4} << 20;
  if (size < kLarge) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t from = (at + page - 1) / page * page, to = (at + size) / page * page;
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace parvo::os
