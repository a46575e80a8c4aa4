/*
 * Creates and removes per-test temporary folders, and reads and writes whole files in binary mode.
 * The constructor gets a unique folder from mkdtemp. The destructor restores write access under
 * the folder, then deletes it, and ignores every error on the way.
 */
#include "support/scratch_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vesker::test {

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesker-test-XXXXXX").string();
    // mkdtemp fills in the X's in the buffer itself, which is why the pattern string becomes the
    // path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Tests make files read-only; give the owner write access back so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Symlinks are skipped because permissions would follow the link to its target, which may
        // lie outside the folder.
        if (!it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::operator/(const std::string& relative) const {
    // For a folder /tmp/vesker-test-ab12cd, "x.log" gives "/tmp/vesker-test-ab12cd/x.log".
    return (path_ / relative).string();
}

void WriteTextFile(const std::filesystem::path& path, const std::string& content) {
    // Binary mode stops newline translation, and trunc replaces any earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Checked after writing, so both a failed open and a failed write throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadTextFile(const std::filesystem::path& path) {
    // A missing file gives an empty string, not an exception.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace vesker::test
