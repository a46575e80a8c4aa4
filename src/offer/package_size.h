#pragma once

#include <string>

namespace vesker {

// An offer tells a full setup package from a differential one by its "Size", in megabytes:
// from 20 up the package is full. The update service announces sizes that keep to this rule.
inline constexpr int kFullPackageMegabytes = 20;

// True for the Size text of a full package: it begins (as atoi reads it) with a number of 20 or more.
bool IsFullPackageSize(const std::string& size);

}  // namespace vesker
