#pragma once

#include <cstddef>
#include <string_view>

namespace vesker {

// The socket through which the running suite talks to the updater, and the size of the
// largest message either side reads.
inline constexpr std::string_view kPipeName = "VeskerPluseUpdateStatisc";
inline constexpr std::size_t kPipeBufferSize = 4096;

}  // namespace vesker
