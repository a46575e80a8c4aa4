#pragma once

#include <functional>
#include <string>
#include <variant>

#include "update/info_reason.h"
#include "update/package_checks.h"

namespace vesker {

// What workers and the suite's socket report to the workflow; each event carries its data.
struct DownloadProgress {
    int percent = 0;
};
struct CheckResponse {
    std::string answer;  // the body, in the locale's character set
};
struct DownloadDone {};
struct UnpackDone {};
struct InstallDone {
    int setterExitCode = 0;  // the setter ran to its end; only 0 is a successful install
};
struct CheckRequested {
    std::string mode;  // "M" when the suite's user asked, "A" when the suite did
};
struct PackageChecked {
    PackageVerdict verdict;  // what the worker found reading the downloaded package
};
struct Failure {
    FailureReason reason;  // the info page shows it
};

using UpdateEvent =
    std::variant<DownloadProgress, CheckResponse, DownloadDone, PackageChecked, UnpackDone, InstallDone, CheckRequested,
                 Failure>;

// Takes an event from any thread and hands it to the workflow on the main loop.
using UpdateEventSink = std::function<void(UpdateEvent)>;

}  // namespace vesker
