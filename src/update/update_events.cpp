/*
 * Translates a numeric status from the HTTP layer, together with its untyped data pointer, into an
 * UpdateEvent. A code it does not know gives no event.
 */
#include "update/update_events.h"

#include "net/http_events.h"

namespace vesker {

namespace {

// A null pointer reads as empty text; any other pointer must point at NUL-terminated text.
std::string TextOf(const void* data) { return data != nullptr ? static_cast<const char*>(data) : ""; }

// The transfer's reason as the client words it.
FailureReason TransferFailure(const std::string& text) {
    if (text == kFailurePost) return FailureReason::Post;
    if (text == kFailureNoDisk) return FailureReason::NoDisk;
    // Any text but the two known words, empty text included, counts as a download failure.
    return FailureReason::Download;
}

}  // namespace

std::optional<UpdateEvent> EventFromStatus(int code, const void* data) {
    switch (code) {
    case kDownloadProgress:
        // A progress report without data counts as 0 percent.
        return DownloadProgress{data != nullptr ? *static_cast<const int*>(data) : 0};
    case kCheckResponse:
        return CheckResponse{TextOf(data)};
    case kDownloadDone:
        return DownloadDone{};
    case kTransferFailure:
        return Failure{TransferFailure(TextOf(data))};
    default:
        return std::nullopt;
    }
}

}  // namespace vesker
