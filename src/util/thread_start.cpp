#include "util/thread_start.h"

#include <cstdio>
#include <system_error>
#include <thread>

namespace vesker {

bool StartThread(std::function<void()> routine) {
    try {
        std::thread(std::move(routine)).detach();
        return true;
    } catch (const std::system_error& error) {
        std::printf("CreateThread failed (%d)\n", error.code().value());
        std::fflush(stdout);
        return false;
    }
}

}  // namespace vesker
