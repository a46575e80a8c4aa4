#include "util/folders.h"

#include <filesystem>

#include "util/text_codec.h"

namespace fs = std::filesystem;

namespace vesker {

namespace {

// Every call below takes an error code: an entry or folder that vanishes, changes or cannot be
// read while the tree is walked gives a result, never an exception.

bool SomethingExistsAt(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// Only a path that is known to be gone counts: one that cannot be looked at may still be there.
bool NothingAt(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

void MakeWritableByOwner(const fs::path& path) {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, ignored);
}

// Calls `visit` with each entry of the folder; false when the folder could not be listed to
// its end (it could not be opened, or reading it failed).
template <typename Visit>
bool ForEachEntry(const fs::path& folder, Visit visit) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) visit(*entries);
    return !error;
}

bool IsLink(const fs::path& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(path, error));
}

// The path without the separators at its end ("/" itself stays): "link/" names the folder the
// link leads to, "link" the link itself.
fs::path WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsFolderNotLink(const fs::directory_entry& entry) {
    std::error_code error;
    return !entry.is_symlink(error) && entry.is_directory(error);
}

void DeleteTreeAt(const fs::path& folder) {
    MakeWritableByOwner(folder);
    ForEachEntry(folder, [](const fs::directory_entry& entry) {
        // A link is removed as a link; its target, wherever it is, is left alone.
        if (IsFolderNotLink(entry)) {
            DeleteTreeAt(entry.path());
        } else {
            MakeWritableByOwner(entry.path());
            std::error_code ignored;
            fs::remove(entry.path(), ignored);
        }
    });
    std::error_code ignored;
    fs::remove(folder, ignored);
}

bool CopyLink(const fs::path& source, const fs::path& target, bool failIfExists) {
    std::error_code error;
    if (SomethingExistsAt(target)) {
        if (failIfExists) return false;
        fs::remove(target, error);
    }
    fs::copy_symlink(source, target, error);
    return !error;
}

bool CopyFileWithMode(const fs::path& source, const fs::path& target, bool failIfExists) {
    std::error_code error;
    const fs::file_status status = fs::status(source, error);
    if (error) return false;
    auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    if (!fs::copy_file(source, target, options, error)) return false;
    fs::permissions(target, status.permissions() & fs::perms::mask, error);
    return !error;
}

// The result of the last entry copied; `listedWhole` turns false when a folder could not be
// listed to its end.
bool CopyTreeAt(const fs::path& source, const fs::path& target, bool failIfExists, bool& listedWhole) {
    if (source.empty()) return false;
    MakeFolder(target.string());
    bool lastResult = false;
    const bool listed = ForEachEntry(source, [&](const fs::directory_entry& entry) {
        const fs::path targetEntry = target / entry.path().filename();
        std::error_code error;
        if (entry.is_symlink(error)) lastResult = CopyLink(entry.path(), targetEntry, failIfExists);
        else if (entry.is_directory(error)) lastResult = CopyTreeAt(entry.path(), targetEntry, failIfExists, listedWhole);
        else lastResult = CopyFileWithMode(entry.path(), targetEntry, failIfExists);
    });
    if (!listed) listedWhole = false;
    return lastResult;
}

}  // namespace

bool MakeFolder(const std::string& path) {
    if (SomethingExistsAt(path)) return true;
    std::error_code error;
    return fs::create_directory(path, error);
}

bool DeleteTree(const std::wstring& folder) {
    if (folder.empty()) return true;
    const fs::path path = WithoutTrailingSeparators(WideToAnsi(folder));
    // A link in place of the folder goes as a link: the folder it leads to, wherever that
    // is, is left alone with everything in it.
    if (IsLink(path)) {
        std::error_code ignored;
        fs::remove(path, ignored);
    } else {
        DeleteTreeAt(path);
    }
    return NothingAt(path);
}

bool CopyTree(const std::wstring& source, const std::wstring& target, bool failIfExists) {
    bool listedWhole = true;
    const bool lastResult = CopyTreeAt(WideToAnsi(source), WideToAnsi(target), failIfExists, listedWhole);
    return lastResult && listedWhole;
}

}  // namespace vesker
