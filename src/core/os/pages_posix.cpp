// Whole pages from the kernel; transparent huge pages where it gives them on
// request (madvise mode), so a large arena faults in 2 MiB at a time.
#include <sys/mman.h>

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

}  // namespace parvo::os
