#include "util/folders.h"

#include <filesystem>

#include "util/text_codec.h"

namespace fs = std::filesystem;

namespace vesker {

namespace {

bool SomethingExistsAt(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

void MakeWritableByOwner(const fs::path& path) {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, ignored);
}

void DeleteTreeAt(const fs::path& folder) {
    std::error_code error;
    MakeWritableByOwner(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        // A link is removed as a link; its target, wherever it is, is left alone.
        if (!entry.is_symlink(error) && entry.is_directory(error)) {
            DeleteTreeAt(entry.path());
        } else {
            MakeWritableByOwner(entry.path());
            fs::remove(entry.path(), error);
        }
    }
    fs::remove(folder, error);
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

bool CopyFileWithMode(const fs::directory_entry& entry, const fs::path& target, bool failIfExists) {
    std::error_code error;
    auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    if (!fs::copy_file(entry.path(), target, options, error)) return false;
    fs::permissions(target, entry.status().permissions(), error);
    return !error;
}

bool CopyTreeAt(const fs::path& source, const fs::path& target, bool failIfExists) {
    if (source.empty()) return false;
    MakeFolder(target.string());
    bool lastResult = false;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(source, error)) {
        fs::path targetEntry = target / entry.path().filename();
        if (entry.is_symlink(error)) lastResult = CopyLink(entry.path(), targetEntry, failIfExists);
        else if (entry.is_directory(error)) lastResult = CopyTreeAt(entry.path(), targetEntry, failIfExists);
        else lastResult = CopyFileWithMode(entry, targetEntry, failIfExists);
    }
    return lastResult;
}

}  // namespace

bool MakeFolder(const std::string& path) {
    if (SomethingExistsAt(path)) return true;
    std::error_code error;
    return fs::create_directory(path, error);
}

void DeleteTree(const std::wstring& folder) {
    if (!folder.empty()) DeleteTreeAt(WideToAnsi(folder));
}

bool CopyTree(const std::wstring& source, const std::wstring& target, bool failIfExists) {
    return CopyTreeAt(WideToAnsi(source), WideToAnsi(target), failIfExists);
}

}  // namespace vesker
