/*
 * Maps each info reason to the word the info page's script expects. NoNewVersion is the one
 * alternative that is not a FailureReason, and it reads as "noVersion".
 */
#include "update/info_reason.h"

namespace vesker {

const char* PageWord(FailureReason reason) {
    switch (reason) {
    case FailureReason::Post: return "post";
    case FailureReason::Download: return "download";
    case FailureReason::NoDisk: return "nodisk";
    case FailureReason::Unpack: return "unpack";
    case FailureReason::Signature: return "signature";
    case FailureReason::Install: return "install";
    case FailureReason::Policy: return "policy";
    }
    return "";
}

const char* PageWord(const InfoReason& reason) {
    if (const FailureReason* failure = std::get_if<FailureReason>(&reason)) return PageWord(*failure);
    return "noVersion";
}

}  // namespace vesker
