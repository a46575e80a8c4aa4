#pragma once

#include <chrono>

#include "pipe/pipe_commands.h"

namespace vesker::test {

// Sets UPDATE's pause for the scope, then puts back the 5000 ms the updater runs with.
class ScopedUpdateSearchPause {
public:
    explicit ScopedUpdateSearchPause(std::chrono::milliseconds pause) { SetUpdateSearchPause(pause); }
    ~ScopedUpdateSearchPause() { SetUpdateSearchPause(std::chrono::milliseconds(5000)); }
    ScopedUpdateSearchPause(const ScopedUpdateSearchPause&) = delete;
    ScopedUpdateSearchPause& operator=(const ScopedUpdateSearchPause&) = delete;
};

}  // namespace vesker::test
