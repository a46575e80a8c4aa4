#pragma once

#include <string_view>

namespace vesker::platform {

// Writes one diagnostic line to standard error. A missing line end is added and a CR LF
// end is written as LF, so each call is exactly one line however the caller ends it.
void Trace(std::string_view line);

}  // namespace vesker::platform
