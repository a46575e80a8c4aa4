#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "net/http_events.h"

namespace vesker::test {

struct RecordedEvent {
    int code = 0;
    std::string text;  // the data as text, for every event but progress
    int percent = -1;  // the data of a progress event
};

// Collects the client's events from its worker threads and lets a test wait for them.
class EventRecorder {
public:
    StatusCallback Callback() {
        return [this](int code, const void* data) { Record(code, data); };
    }

    void Record(int code, const void* data) {
        RecordedEvent event;
        event.code = code;
        if (code == kDownloadProgress) event.percent = *static_cast<const int*>(data);
        else if (data != nullptr) event.text = static_cast<const char*>(data);
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }

    // Waits until `count` events other than progress arrived; false after the time-out.
    bool WaitForOutcomes(std::size_t count = 1, std::chrono::seconds timeout = std::chrono::seconds(30)) {
        return WaitFor(timeout, [count](const std::vector<RecordedEvent>& events) {
            std::size_t outcomes = 0;
            for (const RecordedEvent& event : events) outcomes += event.code != kDownloadProgress;
            return outcomes >= count;
        });
    }

    // Waits for the first progress report; false after the time-out.
    bool WaitForProgress(std::chrono::seconds timeout = std::chrono::seconds(30)) {
        return WaitFor(timeout, [](const std::vector<RecordedEvent>& events) {
            for (const RecordedEvent& event : events)
                if (event.code == kDownloadProgress) return true;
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
            if (event.code != kDownloadProgress) outcomes.push_back(event);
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
