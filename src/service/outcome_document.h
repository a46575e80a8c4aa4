#pragma once

#include <optional>
#include <string>

#include "service/field_store.h"

namespace vesker::service {

// What an updater posts when an update attempt ends, as JSON:
//   {"clientId": "...", "installedVersion": "3.1.0.7", "offeredVersion": "3.2.0.0",
//    "channel": "stable", "packageType": "full", "outcome": "installed", "setterExitCode": 0,
//    "bytesDownloaded": 123, "resumed": false, "stageSeconds": {"download": 12.5, ...}}
struct ReportedOutcome {
    std::string clientId;  // as the updater sent it; the store only ever sees its keyed hash
    OutcomeRow row;        // everything else; `client` and `receivedAt` are left to the caller
};

inline constexpr std::size_t kLongestOutcomeDocument = 64 * 1024;

// The outcome of a posted document; none, with `error` saying why, when it is not one: not JSON,
// a field missing or of another type, a text longer than 256 bytes, an outcome or stage name
// that is not a plain lowercase word, a negative or non-finite time, more than 16 stages.
std::optional<ReportedOutcome> ReadOutcomeDocument(const std::string& body, std::string& error);

}  // namespace vesker::service
