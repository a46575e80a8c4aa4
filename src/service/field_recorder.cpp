#include "service/field_recorder.h"

#include <cstdio>
#include <set>

#include "service/field_rows.h"

namespace vesker::service {

FieldRecorder::FieldRecorder(FieldStore& store, std::chrono::milliseconds flushEvery, FlushedCallback onFlushed,
                             std::size_t pendingLimit)
    : store_(store), flushEvery_(flushEvery), onFlushed_(std::move(onFlushed)), pendingLimit_(pendingLimit),
      worker_([this] { Work(); }) {}

FieldRecorder::~FieldRecorder() { Stop(); }

void FieldRecorder::AddCheck(CheckRow row) {
    if (const std::string problem = CheckRowProblem(row); !problem.empty()) {
        std::fprintf(stderr, "field recorder: a check dropped: %s\n", problem.c_str());
        return;
    }
    std::lock_guard lock(mutex_);
    if (!stopping_) checks_.push_back(std::move(row));
}

void FieldRecorder::AddOutcome(OutcomeRow row) {
    if (const std::string problem = OutcomeRowProblem(row); !problem.empty()) {
        std::fprintf(stderr, "field recorder: an outcome dropped: %s\n", problem.c_str());
        return;
    }
    std::lock_guard lock(mutex_);
    if (!stopping_) outcomes_.push_back(std::move(row));
}

void FieldRecorder::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void FieldRecorder::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, flushEvery_, [this] { return stopping_; });
        const bool last = stopping_;
        lock.unlock();
        Flush();
        if (last) return;
        lock.lock();
    }
}

void FieldRecorder::Flush() {
    std::vector<CheckRow> checks;
    std::vector<OutcomeRow> outcomes;
    {
        std::lock_guard lock(mutex_);
        checks.swap(checks_);
        outcomes.swap(outcomes_);
    }
    std::string error;
    if (!checks.empty() && !store_.RecordChecks(checks, error)) {
        std::fprintf(stderr, "field recorder: %zu checks kept for the next write: %s\n", checks.size(), error.c_str());
        KeepUnwritten(checks_, checks, "checks");
    }
    if (outcomes.empty()) return;
    if (!store_.RecordOutcomes(outcomes, error)) {
        std::fprintf(stderr, "field recorder: %zu outcomes kept for the next write: %s\n", outcomes.size(),
                     error.c_str());
        KeepUnwritten(outcomes_, outcomes, "outcomes");
        return;
    }
    std::set<std::string> versions;
    for (const OutcomeRow& row : outcomes) versions.insert(row.offeredVersion);
    if (onFlushed_) onFlushed_({versions.begin(), versions.end()});
}

// Puts the rows a write failed on back before those added since, the oldest dropped beyond the
// bound. What is still pending when the recorder stops is lost, and said so.
template <typename Row>
void FieldRecorder::KeepUnwritten(std::vector<Row>& pending, std::vector<Row>& unwritten, const char* what) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        std::fprintf(stderr, "field recorder: stopping: %zu %s lost\n", unwritten.size() + pending.size(), what);
        pending.clear();
        return;
    }
    unwritten.insert(unwritten.end(), std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
    if (unwritten.size() > pendingLimit_) {
        const std::size_t dropped = unwritten.size() - pendingLimit_;
        std::fprintf(stderr, "field recorder: the store does not take writes: the %zu oldest %s dropped\n", dropped,
                     what);
        unwritten.erase(unwritten.begin(), unwritten.begin() + static_cast<std::ptrdiff_t>(dropped));
    }
    pending.swap(unwritten);
}

}  // namespace vesker::service
