// Whole pages from the system. Large pages need a privilege that a desktop
// user does not hold, so these are ordinary ones; each gets its memory when
// first touched.
#include <windows.h>

#include "core/os/os.hpp"

namespace parvo::os {

void* reserve_pages(std::size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void release_pages(void* at, std::size_t) {
  if (at != nullptr) VirtualFree(at, 0, MEM_RELEASE);
}

void prepare_large_buffer(char*, std::size_t) {}

}  // namespace parvo::os
