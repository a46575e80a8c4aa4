#pragma once

#include <cstdint>
#include <string>

namespace vesker::platform {

// Bytes available to the calling user on the file system that holds the path;
// 0 when the path cannot be examined.
std::uint64_t FreeBytesOnVolume(const std::string& path);

}  // namespace vesker::platform
