#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/folder_identity.h"

namespace vesker {

// Watches the folder a copy of the updater runs from: once that folder is gone, or has been
// replaced by another one (a later relaunch made the copy afresh), `onGone` is called, once.
class CopyFolderWatch {
public:
    CopyFolderWatch() = default;
    ~CopyFolderWatch() { Stop(); }
    CopyFolderWatch(const CopyFolderWatch&) = delete;
    CopyFolderWatch& operator=(const CopyFolderWatch&) = delete;

    void Start(const std::string& folder, std::function<void()> onGone);
    void Stop();

private:
    void Look();

    std::string folder_;
    std::optional<platform::FolderIdentity> identity_;
    std::function<void()> onGone_;
    unsigned timer_ = 0;
};

}  // namespace vesker
