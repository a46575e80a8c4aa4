#include "platform/working_set.h"

#include <malloc.h>
#include <sys/mman.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace vesker::platform {

namespace {

#ifndef MADV_PAGEOUT
constexpr int MADV_PAGEOUT = 21;  // Linux 5.4; older kernels refuse it and nothing changes
#endif

// Asks the kernel to reclaim the resident pages of every file mapping. Only a hint: pages
// that are written stay as they are unless they can be swapped out, and any page comes back
// on its next use.
void PageOutFileMappings() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode >> path;
        if (path.empty() || path.front() != '/') continue;
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        const char* text = range.data();
        const char* textEnd = text + range.size();
        const auto first = std::from_chars(text, textEnd, start, 16);
        if (first.ec != std::errc() || first.ptr == textEnd || *first.ptr != '-') continue;
        if (std::from_chars(first.ptr + 1, textEnd, end, 16).ec != std::errc() || end <= start) continue;
        madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT);
    }
}

}  // namespace

void LimitHeapArenas() { mallopt(M_ARENA_MAX, kMostHeapArenas); }

void TrimWorkingSet() {
    malloc_trim(0);
    PageOutFileMappings();
}

}  // namespace vesker::platform
