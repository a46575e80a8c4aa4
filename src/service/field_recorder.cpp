/*
 * Collects check and outcome rows from any thread and writes them to the store in batches from one
 * worker thread. Callers append to the pending vectors under mutex_. The worker wakes every
 * flushEvery_ or on Stop, swaps the vectors out under the lock, and writes them with the lock
 * released. When a batch fails, KeepUnwritten puts it back ahead of newer rows, capped at
 * pendingLimit_. Stop sets stopping_, wakes the worker and joins it. The worker's final Flush runs
 * with last set, and that pass drops whatever it cannot write. The destructor calls Stop.
 */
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
    // Rows are checked before the lock is taken, so a bad row never holds up other callers.
    const std::string problem = CheckRowProblem(row);
    Add(checks_, std::move(row), problem, "a check");
}

void FieldRecorder::AddOutcome(OutcomeRow row) {
    const std::string problem = OutcomeRowProblem(row);
    Add(outcomes_, std::move(row), problem, "an outcome");
}

template <typename Row>
void FieldRecorder::Add(std::vector<Row>& pending, Row row, const std::string& problem, const char* what) {
    if (!problem.empty()) {
        std::fprintf(stderr, "field recorder: %s dropped: %s\n", what, problem.c_str());
        return;
    }
    std::lock_guard lock(mutex_);
    // Once stopping_ is set, rows are dropped without a message.
    if (!stopping_) pending.push_back(std::move(row));
}

void FieldRecorder::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // After the first join the thread is no longer joinable, so a second Stop only sets the flag
    // and notifies.
    if (worker_.joinable()) worker_.join();
}

void FieldRecorder::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The predicate ends the wait at once when stop is asked and ignores spurious wakeups. A
        // timeout also ends the wait, so a flush runs every period even when nothing is pending.
        wake_.wait_for(lock, flushEvery_, [this] { return stopping_; });
        const bool last = stopping_;
        // The store write happens unlocked, so Add calls keep landing in the fresh vectors
        // meanwhile.
        lock.unlock();
        Flush(last);
        if (last) return;
        lock.lock();
    }
}

void FieldRecorder::Flush(bool last) {
    std::vector<CheckRow> checks;
    std::vector<OutcomeRow> outcomes;
    {
        std::lock_guard lock(mutex_);
        checks.swap(checks_);
        outcomes.swap(outcomes_);
    }
    std::string error;
    // A failed check write still lets the outcome write go ahead. The error string is reused, so a
    // later failure overwrites it.
    if (!checks.empty() && !store_.RecordChecks(checks, error)) {
        std::fprintf(stderr, "field recorder: %zu checks kept for the next write: %s\n", checks.size(), error.c_str());
        KeepUnwritten(checks_, checks, "checks", last);
    }
    // The callback runs only after outcomes were actually written.
    if (outcomes.empty()) return;
    if (!store_.RecordOutcomes(outcomes, error)) {
        std::fprintf(stderr, "field recorder: %zu outcomes kept for the next write: %s\n", outcomes.size(),
                     error.c_str());
        KeepUnwritten(outcomes_, outcomes, "outcomes", last);
        return;
    }
    // The set removes duplicates and sorts: outcomes for 3.2, 3.1 and 3.2 call back with {3.1,
    // 3.2}.
    std::set<std::string> versions;
    for (const OutcomeRow& row : outcomes) versions.insert(row.offeredVersion);
    if (onFlushed_) onFlushed_({versions.begin(), versions.end()});
}

// Puts the rows a write failed on back before those added since, the oldest dropped beyond the
// bound. What the last write of a stopping recorder leaves is lost, and said so.
template <typename Row>
void FieldRecorder::KeepUnwritten(std::vector<Row>& pending, std::vector<Row>& unwritten, const char* what, bool last) {
    std::lock_guard lock(mutex_);
    if (last) {
        // The count covers both the failed batch and anything added meanwhile.
        std::fprintf(stderr, "field recorder: stopping: %zu %s lost\n", unwritten.size() + pending.size(), what);
        pending.clear();
        return;
    }
    // Failed rows stay first because they are older. With a limit of 100000, 90000 failed rows
    // plus 20000 new ones make 110000, and the 10000 oldest go.
    unwritten.insert(unwritten.end(), std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
    if (unwritten.size() > pendingLimit_) {
        const std::size_t dropped = unwritten.size() - pendingLimit_;
        std::fprintf(stderr, "field recorder: the store does not take writes: the %zu oldest %s dropped\n", dropped,
                     what);
        unwritten.erase(unwritten.begin(), unwritten.begin() + static_cast<std::ptrdiff_t>(dropped));
        droppedRows_ += dropped;
    }
    // The merged list becomes the member, and the swapped-out contents of the local vector are
    // discarded.
    pending.swap(unwritten);
}

}  // namespace vesker::service
