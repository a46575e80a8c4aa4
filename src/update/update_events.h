#pragma once

#include <string>

namespace vesker {

// The events that reach the dialog from workers and callbacks.
enum class UpdateEvent : int {
    DownloadProgress = 0,
    CheckResponse = 1,
    DownloadDone = 2,
    UnpackDone = 3,
    InstallDone = 4,
    CheckRequested = 6,
    Failure = 7,
};

// One event with the data it carries: the answer's text or reason word, or a percentage.
struct UpdateEventData {
    int code = 0;
    bool hasText = false;
    std::string text;
    bool hasPercent = false;
    int percent = 0;
};

// The HTTP client's status callback, callable from any thread: hands the event with a copy
// of its data to the dialog on the main loop. A percentage (`const int*`) for code 0, a
// zero-terminated text for codes 1, 6 and 7; code 2 means 100 percent. Codes 3, 4, 5 and
// above 7 are dropped.
void ReportStatus(int code, const void* data);

// Hands an event to the dialog on the main loop, from any thread. An event for a dialog
// that has ended by the time it arrives is dropped.
void PostUpdateEvent(UpdateEventData event);

}  // namespace vesker
