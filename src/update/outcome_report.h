#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vesker {

// The outcome of an attempt whose setter reported success; a failed attempt's outcome is its
// reason's page word (PageWord).
inline constexpr const char* kInstalledOutcome = "installed";

// Texts are cut to this many bytes (the service takes up to 256; a character cut in two becomes
// U+FFFD): a server's version text or a hand-edited profile cannot make a report the service refuses.
inline constexpr std::size_t kLongestReportedText = 200;

// What the updater tells the vendor of one update attempt that ended.
struct OutcomeReport {
    std::string clientId;          // the check's unsignedid
    std::string installedVersion;  // the check's softwareversion
    std::string offeredVersion;    // empty when no offer was read
    std::string channel;           // the check's extendParam
    std::string packageType;       // "full" or "differential"; empty when no offer was read
    std::string outcome;
    int setterExitCode = -1;  // -1: the setter did not run to an end the updater saw
    std::uint64_t bytesDownloaded = 0;  // by this run
    bool resumed = false;               // the download went on from bytes already on disk
    std::vector<std::pair<std::string, double>> stageSeconds;  // the stages that ran, in order
};

// The report as one line of JSON (UTF-8, no white space), fields in the order of the struct:
// {"clientId":"…",…,"setterExitCode":-1,"bytesDownloaded":0,"resumed":false,"stageSeconds":{"check":0.25}}.
// Texts are cut (kLongestReportedText) and escaped as the statistics' are; seconds carry three decimals whatever the locale.
std::string OutcomeDocument(const OutcomeReport& report);

}  // namespace vesker
