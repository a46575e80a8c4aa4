// Zip packages: the reader, and the unpack into a scratch folder, after which nothing may have
// landed anywhere else. The scratch folder holds the archive, a sentinel file, an empty folder
// "outside" and, eight folders down, the target folder "unpack" with a link "escape" to
// "outside" in it; a name climbing out of the target thus lands in the scratch folder, where
// the walk after each input finds it.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz_check.h"
#include "scratch_folder.h"
#include "archive/archive_unpack.h"
#include "archive/zip_archive.h"

namespace vesker::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr int kDepth = 8;
constexpr const char* kSentinelText = "the sentinel stays as it is\n";

struct Layout {
    std::string archive, sentinel, outside, target, escape;
    fs::path root;
};

const Layout& Places() {
    static const Layout* layout = [] {
        auto* places = new Layout;
        places->root = ScratchFolder();
        fs::path folder = places->root;
        for (int level = 1; level <= kDepth; ++level) folder /= "d" + std::to_string(level);
        places->archive = ScratchFolder() + "archive.zip";
        places->sentinel = ScratchFolder() + "sentinel.txt";
        places->outside = ScratchFolder() + "outside";
        places->target = (folder / "unpack").string() + "/";
        places->escape = places->target + "escape";
        fs::create_directories(places->target);
        fs::create_directories(places->outside);
        WriteWholeFile(places->sentinel, kSentinelText);
        return places;
    }();
    return *layout;
}

void ResetTarget(const Layout& places) {
    EmptyFolder(places.target);
    fs::create_directory_symlink(places.outside, places.escape);
}

std::string ReadWholeFile(const std::string& path) {
    std::string content;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char block[256];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) content.append(block, n);
        std::fclose(file);
    }
    return content;
}

bool IsUnder(const fs::path& path, const fs::path& folder) {
    const std::string text = path.string(), prefix = folder.string();
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool IsLeftTemporary(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.find(".vesker-") != std::string::npos && name.ends_with(".tmp");
}

// Everything in the scratch folder is where the layout put it, or a file or folder below the
// target that the unpack made; no link but "escape", no temporary file left.
void CheckNothingEscaped(const Layout& places) {
    const fs::path target = fs::path(places.target).parent_path();
    std::error_code error;
    for (fs::recursive_directory_iterator it(places.root, error), end; !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        const fs::file_status status = it->symlink_status(error);
        if (path == places.escape) {
            FUZZ_CHECK(fs::is_symlink(status) && fs::read_symlink(path, error) == places.outside);
            it.disable_recursion_pending();
            continue;
        }
        if (IsUnder(path, target)) {
            FUZZ_CHECK(fs::is_regular_file(status) || fs::is_directory(status));
            FUZZ_CHECK(!IsLeftTemporary(path));
            continue;
        }
        const bool isChainFolder = fs::is_directory(status) && IsUnder(target, path);
        FUZZ_CHECK(isChainFolder || path == target || path == places.archive || path == places.sentinel ||
                   path == places.outside);
    }
    FUZZ_CHECK(!error);
    FUZZ_CHECK(fs::is_empty(places.outside, error));
    FUZZ_CHECK(ReadWholeFile(places.sentinel) == kSentinelText);
}

int ReadAllEntries(const std::string& path) {
    ZipArchive archive;
    if (!archive.Open(path)) return -1;
    for (int index = 0; index < archive.EntryCount(); ++index) {
        ZipEntry entry;
        FUZZ_CHECK(archive.ReadEntry(index, entry));
    }
    ZipEntry beyond;
    FUZZ_CHECK(!archive.ReadEntry(archive.EntryCount(), beyond));
    return archive.EntryCount();
}

}  // namespace
}  // namespace vesker::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesker::fuzz;
    const Layout& places = Places();
    ResetTarget(places);
    WriteWholeFile(places.archive, std::string_view(reinterpret_cast<const char*>(data), size));

    const int entries = ReadAllEntries(places.archive);
    const vesker::UnpackResult result = vesker::UnpackArchive(places.archive, places.target);
    FUZZ_CHECK(result.opened == (entries >= 0));
    FUZZ_CHECK(result.extracted + result.skipped + result.failed <= (entries > 0 ? entries : 0));
    CheckNothingEscaped(places);
    if (!result.opened) FUZZ_CHECK(std::distance(std::filesystem::directory_iterator(places.target), {}) == 1);
    return 0;
}
