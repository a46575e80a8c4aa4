/*
 * Checks TrimWorkingSet against an 8 MiB file mapped read-only. The test reads every page in and
 * trims the working set. It then checks, through /proc/self/smaps, that the pages left memory and
 * that the mapping still reads the same bytes.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/working_set.h"
#include "support/scratch_folder.h"

namespace vesker::platform {
namespace {

// The resident size, in kB, of the mapping that starts at `start`, from /proc/self/smaps.
long ResidentKib(const void* start) {
    // smaps opens each mapping with its start address in lowercase hex, without a prefix, followed
    // by a dash.
    std::ostringstream address;
    address << std::hex << reinterpret_cast<std::uintptr_t>(start) << "-";
    std::ifstream smaps("/proc/self/smaps");
    bool inMapping = false;
    for (std::string line; std::getline(smaps, line);) {
        // Once inside the mapping, the first Rss line belongs to it, because each mapping's header
        // comes before its fields.
        if (line.rfind(address.str(), 0) == 0) inMapping = true;
        if (inMapping && line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
    }
    return -1;
}

TEST(WorkingSetTest, FilePagesAreLetGoAndReadBackUnchanged) {
    test::ScratchFolder folder;
    const std::string path = folder / "data.bin";
    // 8 << 20 bytes is 8192 kB, so 8000 kB resident means nearly every page was read in.
    constexpr std::size_t kSize = 8 << 20;
    std::vector<char> content(kSize);
    // The bytes differ within each page and from page to page, so a page read back wrong or in the
    // wrong place shows up in the comparison.
    for (std::size_t i = 0; i < kSize; ++i) content[i] = static_cast<char>(i * 7 + i / 4096);
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(kSize));

    const int file = open(path.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    void* mapped = mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE, file, 0);
    // A mapping keeps its file referenced, so the descriptor can be closed at once.
    close(file);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto* bytes = static_cast<const volatile char*>(mapped);
    // One read per 4096 bytes brings each page in, and volatile keeps those reads from being
    // dropped.
    for (std::size_t i = 0; i < kSize; i += 4096) static_cast<void>(bytes[i]);
    ASSERT_GE(ResidentKib(mapped), 8000) << "every page was read in";

    TrimWorkingSet();

    EXPECT_LT(ResidentKib(mapped), 1000) << "the pages were let go";
    EXPECT_EQ(std::memcmp(mapped, content.data(), kSize), 0) << "and read back as they were";
    munmap(mapped, kSize);
}

}  // namespace
}  // namespace vesker::platform
