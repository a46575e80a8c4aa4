#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesker::service {

// One check as the service answered it. `client` is already the keyed hash of the client's id:
// a raw id never reaches the store.
struct CheckRow {
    std::string day;               // UTC, YYYY-MM-DD
    std::string client;            // keyed hash, lowercase hex
    std::string installedVersion;  // softwareversion
    std::string channel;
    std::string candidate;      // the release the client is due for before its rollout; empty: none
    double candidateRollout = 0;  // that release's rollout percentage at the check
    std::string offered;        // the release offered; empty: nothing
};

// The end of one update attempt, as an updater reported it.
struct OutcomeRow {
    std::string receivedAt;  // UTC, YYYY-MM-DDTHH:MM:SSZ
    std::string client;      // keyed hash, lowercase hex
    std::string installedVersion;
    std::string offeredVersion;
    std::string channel;
    std::string packageType;  // "full" or "differential"
    std::string outcome;      // "installed", or the stage it ended on: post, download, nodisk, ...
    int setterExitCode = -1;  // -1: the setter did not run
    std::uint64_t bytesDownloaded = 0;
    bool resumed = false;
    std::map<std::string, double> stageSeconds;  // stage name → seconds it took

    bool Failed() const { return outcome != "installed"; }
};

// Outcomes of one release received since a moment.
struct OutcomeTally {
    std::uint64_t total = 0;
    std::uint64_t failed = 0;
};

// What the vendor reads of one release over the report's days. Clients are counted once each.
struct ReleaseFigures {
    std::string version;
    std::uint64_t checked = 0;    // clients that were due for it (before the rollout took them or not)
    std::uint64_t offered = 0;    // clients it was offered to
    std::uint64_t installed = 0;  // outcomes "installed"
    std::map<std::string, std::uint64_t> failedByReason;  // outcome → count, installed left out
};

// One day of a version's life in the field.
struct VersionDay {
    std::string day;
    std::string version;
    std::uint64_t clients = 0;   // clients that checked that day running this version
    double installedShare = 0;   // those clients ÷ all clients that checked that day, 0 to 1
    double rolloutPercent = -1;  // the release's highest rollout seen that day; -1: not a candidate that day
};

struct FieldReport {
    std::string firstDay;  // the report's days, both included
    std::string lastDay;
    std::vector<ReleaseFigures> releases;  // newest version first
    std::vector<VersionDay> days;          // by day, then version
};

// Where the service keeps what comes back from the field: checks and update outcomes. Every
// call may come from any thread. Writes take whole batches: a batch lands whole or not at all.
class FieldStore {
public:
    virtual ~FieldStore() = default;

    virtual bool RecordChecks(const std::vector<CheckRow>& rows, std::string& error) = 0;
    virtual bool RecordOutcomes(const std::vector<OutcomeRow>& rows, std::string& error) = 0;
    // The outcomes of `version` received at or after `sinceUtc` (empty: all).
    virtual OutcomeTally Tally(const std::string& version, const std::string& sinceUtc) = 0;
    // The report of the days from `firstDay` to `lastDay`, both included.
    virtual FieldReport Report(const std::string& firstDay, const std::string& lastDay) = 0;
    // Removes checks and outcomes of days before `day`.
    virtual bool RemoveBefore(const std::string& day, std::string& error) = 0;
};

}  // namespace vesker::service
