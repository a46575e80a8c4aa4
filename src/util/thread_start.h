#pragma once

#include <functional>

namespace vesker {

// Runs the routine on a new detached thread. When the thread cannot be created, prints
// "CreateThread failed (<error code>)" on standard output and returns false.
bool StartThread(std::function<void()> routine);

}  // namespace vesker
