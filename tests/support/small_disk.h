#pragma once

#include <filesystem>
#include <string>

namespace vesker::test {

// A tmpfs of `megabytes` mounted at `path` (made when missing) for the life of the object;
// `mounted` says whether this machine allowed it, `error` why not.
struct SmallDisk {
    SmallDisk(const std::filesystem::path& where, int megabytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Bytes in use on it.
    std::uintmax_t UsedBytes() const;

    std::filesystem::path path;
    bool mounted = false;
    std::string error;
};

}  // namespace vesker::test
