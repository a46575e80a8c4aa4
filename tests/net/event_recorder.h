#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/download_transfer.h"
#include "net/post_transfer.h"

namespace vesker::test {

// One report of a transfer: a download's progress or end, or a post's outcome.
struct RecordedEvent {
    int percent = -1;                 // a progress report
    std::optional<DownloadEnd> end;   // a download's end
    std::optional<PostOutcome> post;  // a post's outcome

    bool IsProgress() const { return percent >= 0; }
    std::optional<std::string> Answer() const { return post ? post->answer : std::nullopt; }
};

// Collects the transfers' reports from their worker threads and lets a test wait for them.
class EventRecorder {
public:
    DownloadReports ForDownload() {
        return {[this](int percent) { Record({percent, std::nullopt, std::nullopt}); },
                [this](DownloadEnd end) { Record({-1, end, std::nullopt}); }};
    }
    PostCompletion ForPost() {
        return [this](PostOutcome outcome) { Record({-1, std::nullopt, std::move(outcome)}); };
    }

    void Record(RecordedEvent event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }

    // Waits until `count` events other than progress arrived; false after the time-out.
    bool WaitForOutcomes(std::size_t count = 1, std::chrono::seconds timeout = std::chrono::seconds(30)) {
        return WaitFor(timeout, [count](const std::vector<RecordedEvent>& events) {
            std::size_t outcomes = 0;
            for (const RecordedEvent& event : events) outcomes += !event.IsProgress();
            return outcomes >= count;
        });
    }

    // Waits for the first progress report; false after the time-out.
    bool WaitForProgress(std::chrono::seconds timeout = std::chrono::seconds(30)) {
        return WaitFor(timeout, [](const std::vector<RecordedEvent>& events) {
            for (const RecordedEvent& event : events)
                if (event.IsProgress()) return true;
            return false;
        });
    }

    std::vector<RecordedEvent> Events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

    // The events that are not progress reports.
    std::vector<RecordedEvent> Outcomes() {
        std::vector<RecordedEvent> outcomes;
        for (const RecordedEvent& event : Events())
            if (!event.IsProgress()) outcomes.push_back(event);
        return outcomes;
    }

private:
    template <typename Wanted>
    bool WaitFor(std::chrono::seconds timeout, Wanted wanted) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return wanted(events_); });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedEvent> events_;
};

}  // namespace vesker::test
