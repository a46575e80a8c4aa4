#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "update/outcome_report.h"

namespace vesker {

// The stages of an update attempt whose time its outcome report tells, in the order they run.
enum class AttemptStage { Check, Download, Verify, Unpack, Install };

// What one update attempt did, noted by the workflow as it goes, for the report sent when the
// attempt ends. One stage runs at a time: beginning one ends the one running; a stage that runs
// again (a package loaded afresh) adds to its time.
class AttemptRecord {
public:
    using Clock = std::chrono::steady_clock;

    void Begin(AttemptStage stage, Clock::time_point now = Clock::now());
    // Ends `stage` when it runs; nothing otherwise.
    void End(AttemptStage stage, Clock::time_point now = Clock::now());

    // A transfer of the package file started, after `lengthOnDisk` bytes already there (a resumed
    // download when above 0).
    void TransferStarted(const std::string& packageFile, std::uint64_t lengthOnDisk);
    // The transfer ended: what the file grew by counts as downloaded.
    void TransferEnded();

    void OfferRead(const std::string& version, bool fullPackage);
    void SetterEnded(int exitCode) { report_.setterExitCode = exitCode; }

    // The report of the attempt ending on `outcome`, without the client's fields; a stage still
    // running counts until `now`, a transfer still under way until now.
    OutcomeReport Finish(const std::string& outcome, Clock::time_point now = Clock::now());

private:
    std::array<std::optional<Clock::duration>, 5> taken_;  // by AttemptStage
    std::optional<AttemptStage> running_;
    Clock::time_point runningSince_;
    std::string transferFile_;  // the package file of the transfer under way; empty: none
    std::uint64_t lengthAtTransferStart_ = 0;
    OutcomeReport report_;
};

const char* StageKey(AttemptStage stage);

}  // namespace vesker
