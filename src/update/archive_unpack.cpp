/*
 * Extracts a zip archive into a folder entry by entry, counting each entry as extracted, skipped
 * or failed. Each entry's name is checked with UnsafeName and MeetsSymbolicLink, and any entry
 * that could land outside the folder or pass through a symbolic link is refused. Accepted entries
 * become a folder, or a file whose mode bits and time are then set. A problem with one entry
 * leaves a trace line and does not stop the others. Only an archive that cannot be opened stops
 * the run, and it leaves opened false.
 */
#include "update/archive_unpack.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_attributes.h"
#include "platform/trace.h"
#include "update/zip_archive.h"

namespace vesker {

namespace {

namespace fs = std::filesystem;

std::string ForwardSlashes(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// Empty components are dropped, so "a//b/" gives "a" and "b" and "" gives none. "." stays as a
// component for callers to skip.
std::vector<std::string_view> Components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        const std::size_t stop = end == std::string_view::npos ? path.size() : end;
        if (stop > start) parts.push_back(path.substr(start, stop - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Why an entry name must not be written, or null when it may.
const char* UnsafeName(const std::string& name) {
    if (name.empty()) return "empty name";
    if (name.find('\0') != std::string::npos) return "zero byte in name";
    if (name[0] == '/' || name[0] == '\\') return "absolute name";
    // A name such as "C:x" carries a drive letter even without a slash, so it is refused with the
    // absolute names.
    if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') return "drive letter";
    // Backslashes become separators before splitting, so "a\..\b" is caught as well as "a/../b".
    const std::string relative = ForwardSlashes(name);
    for (std::string_view part : Components(relative))
        if (part == "..") return "parent folder component";
    return nullptr;
}

// True when a path component below the folder (the last one included) is a symbolic link
// that exists now: writing there would follow it.
bool MeetsSymbolicLink(const std::string& folder, const std::string& relative) {
    std::string path = folder;
    for (std::string_view part : Components(relative)) {
        if (part == ".") continue;
        path += part;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        // symlink_status does not follow the link, so a link is seen as a link whether or not its
        // target exists.
        if (fs::is_symlink(status)) return true;
        if (!fs::exists(status)) return false;  // nothing below a missing name exists yet
        path += '/';
    }
    return false;
}

// Names are archive data: keep the trace on one line.
std::string Printable(const std::string& name) {
    std::string text = name;
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

void TraceEntry(const char* what, const std::string& name, const char* reason) {
    platform::Trace(std::string("#Dudu#unzip ") + what + " " + Printable(name) + ": " + reason);
}

bool MakeFolders(const std::string& target) {
    std::error_code error;
    fs::create_directories(target, error);
    // Success is judged by the folder being there afterwards, not by create_directories, so a
    // folder that already exists counts as made. A symbolic link to a folder does not count.
    return fs::is_directory(fs::symlink_status(target, error));
}

}  // namespace

UnpackResult UnpackArchive(const std::string& archivePath, const std::string& targetFolder) {
    UnpackResult result;
    ZipArchive archive;
    if (!archive.Open(archivePath)) return result;
    result.opened = true;

    // An empty target means the working folder. The added slash lets entry names be appended
    // directly, so "out" and "a/b" give "out/a/b".
    std::string folder = targetFolder.empty() ? std::string("./") : targetFolder;
    if (folder.back() != '/') folder += '/';

    const int count = archive.EntryCount();
    for (int index = 0; index < count; ++index) {
        ZipEntry entry;
        if (!archive.ReadEntry(index, entry)) {
            ++result.failed;
            TraceEntry("failed", "#" + std::to_string(index), "unreadable entry");
            continue;
        }
        const char* reason = UnsafeName(entry.name);
        // Link entries are refused even when their name is acceptable, so no entry creates a
        // symbolic link in the target.
        if (reason == nullptr && entry.isLink) reason = "symbolic link entry";
        const std::string relative = ForwardSlashes(entry.name);
        // Each entry is checked against the disk as it stands at that moment, so links already
        // inside the target folder are met as well.
        if (reason == nullptr && MeetsSymbolicLink(folder, relative)) reason = "symbolic link in the path";
        if (reason != nullptr) {
            ++result.skipped;
            TraceEntry("skipped", entry.name, reason);
            continue;
        }

        const std::string target = folder + relative;
        if (entry.isFolder) {
            if (MakeFolders(target)) {
                ++result.extracted;
            } else {
                ++result.failed;
                TraceEntry("failed", entry.name, "cannot make the folder");
            }
            continue;
        }
        if (!archive.ExtractEntry(index, target)) {
            ++result.failed;
            TraceEntry("failed", entry.name, "cannot extract");
            continue;
        }
        ++result.extracted;
        // A failure to set the mode or the time leaves the entry counted as extracted; it is only
        // traced.
        if (entry.hasUnixMode && !platform::SetFileModeBits(target, entry.unixMode))
            TraceEntry("mode not set", entry.name, "chmod failed");
        // Entries whose modified value is -1 keep the time their extraction gave them.
        if (entry.modified != static_cast<std::time_t>(-1) && !platform::SetFileTimes(target, entry.modified))
            TraceEntry("time not set", entry.name, "utimensat failed");
    }
    return result;
}

}  // namespace vesker
