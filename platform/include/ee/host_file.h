// Writing the stand-ins' and the host's files.
#pragma once
#include <cstddef>

namespace ee {

// Writes all of `size` bytes at the file's position, again after an interrupted or partial
// write; false (errno set, ENOSPC for a write that takes nothing) when the file takes no more.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace ee
