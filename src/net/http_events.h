#pragma once

#include <functional>

namespace vesker {

// Event codes of the status callback. The data pointer is valid only during the call:
// a percentage (`const int*`) for DownloadProgress, a zero-terminated narrow text otherwise.
enum HttpEvent : int {
    kDownloadProgress = 0,
    kCheckResponse = 1,
    kDownloadDone = 2,
    kJsonPostDone = 5,
    kTransferFailure = 7,
};

// Causes carried by kTransferFailure.
inline constexpr const char* kFailurePost = "post";
inline constexpr const char* kFailureDownload = "download";
inline constexpr const char* kFailureNoDisk = "nodisk";

// Receives every event, on the thread that produced it.
using StatusCallback = std::function<void(int code, const void* data)>;

}  // namespace vesker
