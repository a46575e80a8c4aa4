#pragma once

#include <string_view>

namespace vesker::platform {

// Writes one diagnostic line to standard error. A missing line end is added and a CR LF
// end is written as LF, so each call is exactly one line however the caller ends it; a line
// end inside the line is written as the two characters "\n" or "\r", so no text can start a
// line of its own (texts from outside go through TracedText first all the same). Lines
// are never mixed with one another and come out in the order the calls returned.
//
// Without a TraceBatching alive, the line is written before the call returns. While one
// lives, the call only queues the line and a writer thread writes the queued lines in large
// batches shortly after. Queued lines are still all written when the process ends normally
// (main returns, exit is called), and when SIGTERM, SIGINT or SIGHUP ends it: a handler for
// each of them whose action was the default writes the queue out first, then lets the signal
// end the process as before. A crash (SIGSEGV, SIGABRT, SIGKILL…) may lose the last lines.
void Trace(std::string_view line);

// Writes every line traced so far before it returns.
void FlushTrace();

// While an object lives, Trace leaves the writing to the writer thread. Its end writes out
// what is queued. Objects may nest and live on different threads.
class TraceBatching {
public:
    TraceBatching();
    ~TraceBatching();
    TraceBatching(const TraceBatching&) = delete;
    TraceBatching& operator=(const TraceBatching&) = delete;
};

}  // namespace vesker::platform
