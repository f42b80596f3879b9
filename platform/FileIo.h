#pragma once
// Writes that do not stop half way: a write interrupted by a signal or cut short is continued.

#include <cstddef>
#include <cstdint>

namespace platform {

// Writes all length bytes to fd; false when the system refuses or writes nothing.
bool writeAll(int fd, const std::uint8_t* data, std::size_t length);

}  // namespace platform
