// Large files for size checks, made without writing their bytes.
#pragma once

#include <cstdint>
#include <filesystem>

namespace parvo::testing {

// Sets the file's size to `size`, making it when missing. The C runtime's
// resize on Windows refuses any size above the disk's free space, though the
// file would be sparse; this one asks the file system directly.
void make_sparse_file(const std::filesystem::path& path, std::uint64_t size);

}  // namespace parvo::testing
