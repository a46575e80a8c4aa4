#pragma once

#include <string>

namespace vesker {

// The current local time as "%Y-%m-%d %H:%M:%S", for example 2024-03-05 14:07:09.
std::string FormatNow();

}  // namespace vesker
