/*
 * Tallies one update attempt. Begin and End time one stage at a time on a steady clock, and
 * TransferStarted and TransferEnded measure how much the package file grew on disk. Finish closes
 * whatever is still open and folds both into a copy of the report.
 */
#include "update/attempt_record.h"

#include "util/files.h"

namespace vesker {

namespace {

constexpr AttemptStage kStages[] = {AttemptStage::Check, AttemptStage::Download, AttemptStage::Verify,
                                    AttemptStage::Unpack, AttemptStage::Install};

std::uint64_t LengthOf(const std::string& file) {
    double length = 0;
    // A length that cannot be read, or is zero, counts as 0.
    return GetFileLength(file, &length) && length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

}  // namespace

const char* StageKey(AttemptStage stage) {
    switch (stage) {
    case AttemptStage::Check: return "check";
    case AttemptStage::Download: return "download";
    case AttemptStage::Verify: return "verify";
    case AttemptStage::Unpack: return "unpack";
    case AttemptStage::Install: return "install";
    }
    return "";
}

void AttemptRecord::Begin(AttemptStage stage, Clock::time_point now) {
    // The running stage is closed at the same `now`, so time between stages is neither lost nor
    // counted twice.
    if (running_) End(*running_, now);
    running_ = stage;
    runningSince_ = now;
    auto& taken = taken_[static_cast<std::size_t>(stage)];
    // A zero slot marks the stage as run, so Finish lists it even when it took no time; a rerun
    // keeps adding to its earlier total.
    if (!taken) taken = Clock::duration::zero();
}

void AttemptRecord::End(AttemptStage stage, Clock::time_point now) {
    // Ending a stage that is not the running one, or ending one when none runs, is ignored.
    if (running_ != stage) return;
    *taken_[static_cast<std::size_t>(stage)] += now - runningSince_;
    running_.reset();
}

void AttemptRecord::TransferStarted(const std::string& packageFile, std::uint64_t lengthOnDisk) {
    TransferEnded();
    transferFile_ = packageFile;
    lengthAtTransferStart_ = lengthOnDisk;
    report_.resumed = report_.resumed || lengthOnDisk > 0;
}

void AttemptRecord::TransferEnded() {
    if (transferFile_.empty()) return;
    const std::uint64_t length = LengthOf(transferFile_);
    // A file already removed (the folder given up for want of room) adds nothing.
    if (length > lengthAtTransferStart_) report_.bytesDownloaded += length - lengthAtTransferStart_;
    transferFile_.clear();
}

void AttemptRecord::OfferRead(const std::string& version, bool fullPackage) {
    report_.offeredVersion = version;
    report_.packageType = fullPackage ? "full" : "differential";
}

OutcomeReport AttemptRecord::Finish(const std::string& outcome, Clock::time_point now) {
    if (running_) End(*running_, now);
    TransferEnded();
    OutcomeReport report = report_;
    report.outcome = outcome;
    for (AttemptStage stage : kStages) {
        // Example: Check run for 2 s and Download never begun gives only ("check", 2.0), since an
        // empty slot is skipped.
        if (const auto& taken = taken_[static_cast<std::size_t>(stage)])
            report.stageSeconds.emplace_back(StageKey(stage), std::chrono::duration<double>(*taken).count());
    }
    return report;
}

}  // namespace vesker
