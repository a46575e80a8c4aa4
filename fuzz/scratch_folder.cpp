/*
 * Provides one temporary folder per fuzzing process, and helpers to fill and to empty it.
 * ScratchFolder makes the folder with mkdtemp on its first call and registers its removal at exit.
 * WriteWholeFile replaces a file's whole content. EmptyFolder clears the folder after restoring
 * owner permissions down the tree. A failure to make the folder, write a file or empty the folder
 * ends the run through FUZZ_CHECK.
 */
#include "scratch_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "fuzz_check.h"

namespace vesker::fuzz {

namespace {

namespace fs = std::filesystem;

std::string MakeScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp rewrites the six X's in place, which is
    // why the string's own buffer is passed.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vesker-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    return pattern + "/";
}

void RemoveScratchFolder() {
    std::error_code error;
    // Errors are ignored here: at exit there is no run left to fail.
    fs::remove_all(ScratchFolder(), error);
}

// Entries may have taken every permission away; removal needs them back.
void AllowRemoval(const fs::path& folder) {
    std::error_code error;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Linked folders are not followed, so permissions outside the tree stay as they are.
        if (it->is_directory(error) && !it->is_symlink(error)) AllowRemoval(it->path());
    }
}

}  // namespace

const std::string& ScratchFolder() {
    // Never destroyed: the removal at exit runs after the static objects' destructors.
    static const std::string* folder = [] {
        auto* made = new std::string(MakeScratchFolder());
        std::atexit(RemoveScratchFolder);
        return made;
    }();
    return *folder;
}

void WriteWholeFile(const std::string& path, std::string_view content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    FUZZ_CHECK(std::fclose(file) == 0 && written);
}

void EmptyFolder(const std::string& folder) {
    AllowRemoval(folder);
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        fs::remove_all(it->path(), error);
    FUZZ_CHECK(fs::is_empty(folder, error) && !error);
}

}  // namespace vesker::fuzz
