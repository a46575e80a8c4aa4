#pragma once

#include <optional>
#include <string>

namespace vesker::platform {

// Which folder a path names: the same path made again after a removal is another folder.
struct FolderIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// Empty when nothing, or no folder, is there.
std::optional<FolderIdentity> IdentifyFolder(const std::string& path);

}  // namespace vesker::platform
