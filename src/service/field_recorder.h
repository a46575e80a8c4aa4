#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/field_store.h"

namespace vesker::service {

// Keeps checks and outcomes in memory and writes them to the store in batches from a thread of
// its own, so that answering a check never waits for the store. A clean stop writes what is
// pending; a crash loses at most one period. A failed write keeps its rows for the next one, up
// to a bound beyond which the oldest go (a line on standard error says how many).
class FieldRecorder {
public:
    // Called on the recorder's thread after a batch with outcomes was written: the offered
    // versions those outcomes concern, each once.
    using FlushedCallback = std::function<void(const std::vector<std::string>& versions)>;

    static constexpr std::size_t kDefaultPendingLimit = 100'000;

    explicit FieldRecorder(FieldStore& store, std::chrono::milliseconds flushEvery = std::chrono::seconds(2),
                           FlushedCallback onFlushed = {}, std::size_t pendingLimit = kDefaultPendingLimit);
    ~FieldRecorder();
    FieldRecorder(const FieldRecorder&) = delete;
    FieldRecorder& operator=(const FieldRecorder&) = delete;

    // Rows unfit for the store are dropped at once with a line on standard error.
    void AddCheck(CheckRow row);
    void AddOutcome(OutcomeRow row);
    // Writes what is pending and ends the thread; later rows are dropped. Called again, does nothing.
    void Stop();
    // Rows dropped so far because the store took no writes while they were pending.
    std::uint64_t DroppedRows() const { return droppedRows_; }

private:
    void Work();
    // Writes what is pending; `last`: the stopping recorder's last write.
    void Flush(bool last);
    template <typename Row>
    void Add(std::vector<Row>& pending, Row row, const std::string& problem, const char* what);
    template <typename Row>
    void KeepUnwritten(std::vector<Row>& pending, std::vector<Row>& unwritten, const char* what, bool last);

    FieldStore& store_;
    const std::chrono::milliseconds flushEvery_;
    const FlushedCallback onFlushed_;
    const std::size_t pendingLimit_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<CheckRow> checks_;
    std::vector<OutcomeRow> outcomes_;
    std::atomic<std::uint64_t> droppedRows_{0};
    std::thread worker_;
};

}  // namespace vesker::service
