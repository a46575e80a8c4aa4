#include "archive/archive_unpack.h"

#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/disk_space.h"
#include "platform/file_attributes.h"
#include "platform/trace.h"
#include "archive/zip_archive.h"

namespace vesker {

namespace {

namespace fs = std::filesystem;

// Room is asked for each file in whole blocks of this size, and this much more is kept free.
constexpr std::uint64_t kBlockBytes = 4096;
constexpr std::uint64_t kRoomMargin = 1024 * 1024;

std::string ForwardSlashes(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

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
    if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') return "drive letter";
    const std::string relative = ForwardSlashes(name);
    for (std::string_view part : Components(relative))
        if (part == "..") return "parent folder component";
    return nullptr;
}

enum class PathState { Ready, LinkMet, Failed };

// The folders below the target folder that this unpack has seen to be real folders, or made:
// each is looked at once, however many entries lie in it. A folder made here holds only what
// this unpack wrote into it, and so no symbolic link.
class KnownFolders {
public:
    explicit KnownFolders(std::string root) : root_(std::move(root)) {}

    // Makes the first `count` components of `parts` as folders, each below the one before,
    // where missing. LinkMet when one of them is a symbolic link (nothing is written through
    // it); Failed when one is no folder or cannot be made. `madeHere` tells whether the last
    // of them (the target folder itself when `count` is 0) was made by this unpack.
    PathState Make(const std::vector<std::string_view>& parts, std::size_t count, bool& madeHere) {
        madeHere = false;
        std::string relative;
        for (std::size_t index = 0; index < count; ++index) {
            relative.append(parts[index]);
            auto known = known_.find(relative);
            if (known == known_.end()) {
                bool made = false;
                const PathState state = Look(root_ + relative, made);
                if (state != PathState::Ready) return state;
                if (made) made_.push_back(root_ + relative);
                known = known_.emplace(relative, made).first;
            }
            madeHere = known->second;
            relative += '/';
        }
        return PathState::Ready;
    }

    // The folders made by this unpack, each after the one it lies in.
    const std::vector<std::string>& Made() const { return made_; }

private:
    static PathState Look(const std::string& path, bool& made) {
        std::error_code error;
        fs::file_status status = fs::symlink_status(path, error);
        if (fs::is_symlink(status)) return PathState::LinkMet;
        if (!fs::exists(status)) {
            made = fs::create_directories(path, error);  // the target folder too, when it is missing
            status = fs::symlink_status(path, error);
        }
        return fs::is_directory(status) ? PathState::Ready : PathState::Failed;
    }

    std::string root_;
    std::unordered_map<std::string, bool> known_;  // relative path → made by this unpack
    std::vector<std::string> made_;
};

// Components of an entry's path that name something ("." names the folder it is in).
std::vector<std::string_view> NamedComponents(std::string_view path) {
    std::vector<std::string_view> parts = Components(path);
    std::erase(parts, std::string_view("."));
    return parts;
}

fs::file_status StatusOf(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(path, error);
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

// One unpack: the entries in index order, what they have met, and the tally.
class Unpacker {
public:
    Unpacker(ZipArchive& archive, std::string folder) : archive_(archive), folder_(folder), folders_(std::move(folder)) {}

    // False once the unpack has stopped: an entry's data did not match its record.
    bool Unpack(int index) {
        ZipEntry entry;
        if (!archive_.ReadEntry(index, entry)) {
            Fail("#" + std::to_string(index), "unreadable entry");
            return true;
        }
        const char* reason = UnsafeName(entry.name);
        if (reason == nullptr && entry.isLink) reason = "symbolic link entry";
        if (reason != nullptr) {
            Skip(entry.name, reason);
            return true;
        }
        const std::string relative = ForwardSlashes(entry.name);
        const std::vector<std::string_view> parts = NamedComponents(relative);
        if (entry.isFolder) MakeFolder(entry, parts);
        else ExtractFile(index, entry, folder_ + relative, parts);
        return !result_.refused;
    }

    // Removes the files this unpack created and then the folders it made (those still empty),
    // the deepest first. Files it replaced stay, whole.
    void RemoveWhatWasMade() {
        std::error_code error;
        for (auto file = created_.rbegin(); file != created_.rend(); ++file) fs::remove(*file, error);
        const std::vector<std::string>& folders = folders_.Made();
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) fs::remove(*folder, error);
        platform::Trace("#Dudu#unzip stopped: what it had made is removed");
    }

    const UnpackResult& Result() const { return result_; }

private:
    void MakeFolder(const ZipEntry& entry, const std::vector<std::string_view>& parts) {
        bool madeHere = false;
        const PathState state = folders_.Make(parts, parts.size(), madeHere);
        if (state == PathState::LinkMet) Skip(entry.name, kLinkInPath);
        else if (state == PathState::Failed) Fail(entry.name, "cannot make the folder");
        else ++result_.extracted;
    }

    void ExtractFile(int index, const ZipEntry& entry, const std::string& target,
                     const std::vector<std::string_view>& parts) {
        bool inFolderMadeHere = false;
        const PathState state = folders_.Make(parts, parts.empty() ? 0 : parts.size() - 1, inFolderMadeHere);
        // A file in a folder made here is new; elsewhere what is at the target is looked at.
        const fs::file_status before = state == PathState::Ready && !inFolderMadeHere && !parts.empty()
                                           ? StatusOf(target)
                                           : fs::file_status(fs::file_type::not_found);
        if (state == PathState::LinkMet || fs::is_symlink(before)) {
            Skip(entry.name, kLinkInPath);
            return;
        }
        const ExtractResult extracted =
            state == PathState::Failed ? ExtractResult::Failed : archive_.ExtractEntry(index, target);
        if (extracted == ExtractResult::BadData) {
            Fail(entry.name, "data does not match the archive's record of it");
            result_.refused = true;
            return;
        }
        if (extracted != ExtractResult::Written) {
            Fail(entry.name, "cannot extract");
            return;
        }
        if (!fs::exists(before)) created_.push_back(target);
        ++result_.extracted;
        if (entry.hasUnixMode && !platform::SetFileModeBits(target, entry.unixMode))
            TraceEntry("mode not set", entry.name, "chmod failed");
        if (entry.modified != static_cast<std::time_t>(-1) && !platform::SetFileTimes(target, entry.modified))
            TraceEntry("time not set", entry.name, "utimensat failed");
    }

    void Skip(const std::string& name, const char* reason) {
        ++result_.skipped;
        TraceEntry("skipped", name, reason);
    }
    void Fail(const std::string& name, const char* reason) {
        ++result_.failed;
        TraceEntry("failed", name, reason);
    }

    static constexpr const char* kLinkInPath = "symbolic link in the path";

    ZipArchive& archive_;
    const std::string folder_;
    KnownFolders folders_;
    std::vector<std::string> created_;  // files that were not there before, in order
    UnpackResult result_;
};

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The room the archive's files take by their recorded sizes, each in whole blocks, with the margin.
std::uint64_t RoomNeeded(const ZipArchive& archive) {
    std::uint64_t room = kRoomMargin;
    for (int index = 0; index < archive.EntryCount(); ++index) {
        ZipEntry entry;
        if (!archive.ReadEntry(index, entry) || entry.isFolder || entry.isLink) continue;
        const std::uint64_t blocks = entry.size / kBlockBytes + (entry.size % kBlockBytes != 0 ? 1 : 0);
        room = SaturatingAdd(room, blocks > std::numeric_limits<std::uint64_t>::max() / kBlockBytes
                                       ? std::numeric_limits<std::uint64_t>::max()
                                       : blocks * kBlockBytes);
    }
    return room;
}

// Free bytes on the file system that holds the folder, or will hold it once it is made.
std::uint64_t FreeRoom(const std::string& folder) {
    std::error_code error;
    fs::path place = folder;
    while (!fs::exists(place, error) && place.has_relative_path() && place != place.parent_path())
        place = place.parent_path();
    return platform::FreeBytesOnVolume(place.empty() ? "." : place.string());
}

// Why the archive must not be unpacked at all; empty when it may.
std::string Refusal(const ZipArchive& archive, const std::string& folder) {
    if (archive.EntriesOverlap()) return "entries overlap in the archive";
    const std::uint64_t needed = RoomNeeded(archive), free = FreeRoom(folder);
    if (needed > free)
        return "needs " + std::to_string(needed) + " bytes, " + std::to_string(free) + " free";
    return {};
}

}  // namespace

UnpackResult UnpackArchive(const std::string& archivePath, const std::string& targetFolder) {
    ZipArchive archive;
    if (!archive.Open(archivePath)) return UnpackResult{};

    std::string folder = targetFolder.empty() ? std::string("./") : targetFolder;
    if (folder.back() != '/') folder += '/';
    if (const std::string refusal = Refusal(archive, folder); !refusal.empty()) {
        platform::Trace("#Dudu#unzip refused: " + refusal);
        UnpackResult refused;
        refused.opened = true;
        refused.refused = true;
        return refused;
    }
    Unpacker unpacker(archive, folder);
    bool goingOn = true;
    for (int index = 0; index < archive.EntryCount() && goingOn; ++index) goingOn = unpacker.Unpack(index);
    if (!goingOn) unpacker.RemoveWhatWasMade();
    UnpackResult result = unpacker.Result();
    result.opened = true;
    return result;
}

}  // namespace vesker
