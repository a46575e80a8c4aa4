#pragma once

#include <functional>

namespace vesker {

// Runs the routine on a new detached thread. When the thread cannot be created, prints
// "CreateThread failed (<error code>)" on standard output and returns false; the routine is
// then destroyed on the calling thread without having run.
bool StartThread(std::function<void()> routine);

// For tests: while a gate is set, every StartThread asks it first, on the calling thread, and a
// "no" fails the start as a refused thread creation does (EAGAIN). An empty gate removes it.
void SetThreadStartGate(std::function<bool()> mayStart);

}  // namespace vesker
