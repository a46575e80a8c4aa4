#pragma once

#include <variant>

namespace vesker {

// Why an update ended on the info page. The workflow decides on these values alone; only the
// view turns them into the page's words (PageWord).
enum class FailureReason {
    Post,       // no check answer, or one without offer that is not "no version"
    Download,   // the package did not come whole (or not at all), or is not the one offered
    NoDisk,     // the download folder's file system has no room for the package
    Unpack,     // the package could not be unpacked
    Signature,  // what the vendor's keys would vouch for does not hold
    Install,    // the setter is missing, could not start or did not report success
    Policy,     // a person asked for a check while the administrator's policy turns updates off
};

// The server has nothing newer for this suite: shown on the info page, but not a failure.
struct NoNewVersion {
    friend bool operator==(NoNewVersion, NoNewVersion) { return true; }
};

// What the info page tells: a failure's reason, or that there is nothing new.
using InfoReason = std::variant<NoNewVersion, FailureReason>;

// The info page's word for each reason (showInfo('error', word)): "post", "download", "nodisk",
// "unpack", "signature", "install", "policy", and "noVersion" for NoNewVersion. For the view only.
const char* PageWord(FailureReason reason);
const char* PageWord(const InfoReason& reason);

}  // namespace vesker
