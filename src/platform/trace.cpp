#include "platform/trace.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/leak_check.h"

namespace vesker::platform {

namespace {

// The writer lets lines gather this long after the first, or until a shard holds this much.
constexpr auto kGatherPause = std::chrono::milliseconds(5);
constexpr std::size_t kShardWriteAtOnce = std::size_t{32} << 10;
// A caller whose shard holds more waits until the writer has taken its line, so a stalled
// standard error holds callers up as a direct write would, instead of filling the memory.
constexpr std::size_t kShardMostQueued = std::size_t{256} << 10;
// How long the process's end waits for a write under way (standard error may be a pipe that
// nobody reads) before it ends without the queued lines.
constexpr auto kEndWriteWait = std::chrono::seconds(2);
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// All of `text` to standard error; an error other than an interruption drops the rest.
void WriteToStandardError(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Each thread queues its lines in one of a few shards, so threads seldom wait for one another;
// every line takes a place in one order of all lines, and the writer merges the shards by it.
constexpr std::size_t kShardCount = 16;

struct LineMark {
    std::uint64_t place;
    std::size_t end;  // where the line (with its line end) ends in the shard's text
};

struct alignas(64) Shard {
    std::mutex lock;
    std::string text;
    std::vector<LineMark> marks;
};

// Lines of one shard taken for a write.
struct TakenLines {
    std::string text;
    std::vector<LineMark> marks;
};

// The lines not yet written, and the one order in which they reach standard error. Locks are
// taken output_ first, then the shards in their order; wake_ is never held with another.
class TraceQueue {
public:
    void Add(std::string_view line);
    void Flush();
    void BeginBatching();
    void EndBatching();
    // The process is ending: writes what is queued, then each line at once from now on.
    void StopBatching();
    // Writes what is queued and keeps every lock, so no later line can slip in; the process
    // ends next. Gives up when the locks are not free within `wait`.
    void WriteOutAndHold(std::chrono::milliseconds wait);

private:
    Shard& ThisThreadsShard();
    void TakeFrom(Shard& shard, std::uint64_t upTo, TakenLines& taken);
    // output_ held: merges the taken lines into writing_ in their order.
    void MergeTaken(std::uint64_t upTo);
    void WriteTaken(std::uint64_t upTo);
    void UpdateBatching();
    void WakeWriter();
    void WaitUntilTaken(std::uint64_t place);
    void RunWriter();

    std::array<Shard, kShardCount> shards_;
    std::atomic<std::size_t> nextShard_{0};
    alignas(64) std::atomic<std::uint64_t> nextPlace_{0};
    alignas(64) std::atomic<bool> batching_{false};
    std::atomic<bool> writerAsleep_{false};
    std::atomic<bool> shardFull_{false};

    std::timed_mutex output_;
    std::array<TakenLines, kShardCount> taken_;  // output_ held, kept to reuse their room
    std::vector<std::string_view> inPlace_;       // output_ held, as the two below
    std::string writing_;
    std::atomic<std::uint64_t> takenUpTo_{0};  // the lines placed before it are written or being written

    std::mutex wake_;
    std::condition_variable writerWake_;
    std::condition_variable lineTaken_;
    int batchers_ = 0;  // wake_ held, as the two below
    bool writerRunning_ = false;
    bool ending_ = false;
};

Shard& TraceQueue::ThisThreadsShard() {
    thread_local const std::size_t index = nextShard_.fetch_add(1) % kShardCount;
    return shards_[index];
}

void TraceQueue::Add(std::string_view line) {
    Shard& shard = ThisThreadsShard();
    std::uint64_t place = 0;
    std::size_t queued = 0;
    {
        std::lock_guard lock(shard.lock);
        shard.text.append(line);
        shard.text += '\n';
        place = nextPlace_.fetch_add(1);
        shard.marks.push_back({place, shard.text.size()});
        queued = shard.text.size();
    }
    if (!batching_) return Flush();
    const bool becameFull = queued >= kShardWriteAtOnce && queued - line.size() - 1 < kShardWriteAtOnce;
    if (becameFull) shardFull_ = true;
    if (writerAsleep_ || becameFull) WakeWriter();
    if (queued >= kShardMostQueued) WaitUntilTaken(place);
}

void TraceQueue::TakeFrom(Shard& shard, std::uint64_t upTo, TakenLines& taken) {
    taken.text.clear();
    taken.marks.clear();
    if (shard.marks.empty()) return;
    if (shard.marks.back().place < upTo) {
        taken.text.swap(shard.text);
        taken.marks.swap(shard.marks);
        return;
    }
    // Lines placed after `upTo` stay for the next write.
    auto kept = std::find_if(shard.marks.begin(), shard.marks.end(), [upTo](const LineMark& mark) { return mark.place >= upTo; });
    if (kept == shard.marks.begin()) return;
    const std::size_t cut = std::prev(kept)->end;
    taken.text.assign(shard.text, 0, cut);
    taken.marks.assign(shard.marks.begin(), kept);
    shard.text.erase(0, cut);
    shard.marks.erase(shard.marks.begin(), kept);
    for (LineMark& mark : shard.marks) mark.end -= cut;
}

void TraceQueue::MergeTaken(std::uint64_t upTo) {
    // The taken lines hold the places from the last write's end to `upTo`, each once.
    const std::uint64_t from = takenUpTo_;
    inPlace_.assign(upTo - from, std::string_view());
    for (const TakenLines& taken : taken_) {
        std::size_t begin = 0;
        for (const LineMark& mark : taken.marks) {
            inPlace_[mark.place - from] = std::string_view(taken.text).substr(begin, mark.end - begin);
            begin = mark.end;
        }
    }
    writing_.clear();
    for (const std::string_view line : inPlace_) writing_.append(line);
}

void TraceQueue::WriteTaken(std::uint64_t upTo) {
    MergeTaken(upTo);
    takenUpTo_ = upTo;
    WriteToStandardError(writing_);
}

void TraceQueue::Flush() {
    {
        std::lock_guard output(output_);
        // Every line placed before `upTo` is whole in its shard once that shard's lock is had.
        const std::uint64_t upTo = nextPlace_;
        for (std::size_t index = 0; index < kShardCount; ++index) {
            std::lock_guard lock(shards_[index].lock);
            TakeFrom(shards_[index], upTo, taken_[index]);
        }
        WriteTaken(upTo);
    }
    { std::lock_guard lock(wake_); }
    lineTaken_.notify_all();
}

void TraceQueue::WakeWriter() {
    writerAsleep_ = false;
    { std::lock_guard lock(wake_); }
    writerWake_.notify_one();
}

void TraceQueue::WaitUntilTaken(std::uint64_t place) {
    std::unique_lock lock(wake_);
    lineTaken_.wait(lock, [this, place] { return takenUpTo_ > place || !batching_; });
}

void TraceQueue::RunWriter() {
    std::unique_lock lock(wake_);
    for (;;) {
        writerAsleep_ = true;
        writerWake_.wait(lock, [this] { return !writerAsleep_ || nextPlace_ > takenUpTo_; });
        writerAsleep_ = false;
        writerWake_.wait_for(lock, kGatherPause, [this] { return shardFull_.load(); });
        shardFull_ = false;
        lock.unlock();
        Flush();
        lock.lock();
    }
}

// wake_ held.
void TraceQueue::UpdateBatching() { batching_ = batchers_ > 0 && writerRunning_ && !ending_; }

void TraceQueue::BeginBatching() {
    std::lock_guard lock(wake_);
    ++batchers_;
    if (!writerRunning_) {
        try {
            std::thread([this] { RunWriter(); }).detach();
            writerRunning_ = true;
        } catch (const std::system_error&) {
            // No writer: lines go on being written by their callers.
        }
    }
    UpdateBatching();
}

void TraceQueue::EndBatching() {
    {
        std::lock_guard lock(wake_);
        --batchers_;
        UpdateBatching();
    }
    Flush();
}

void TraceQueue::StopBatching() {
    {
        std::lock_guard lock(wake_);
        ending_ = true;
        UpdateBatching();
    }
    Flush();
}

void TraceQueue::WriteOutAndHold(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (!output_.try_lock_until(deadline)) return;
    // A thread that ends in terminate may still hold its shard: wait for it no longer either.
    for (Shard& shard : shards_) {
        while (!shard.lock.try_lock()) {
            if (std::chrono::steady_clock::now() >= deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const std::uint64_t upTo = nextPlace_;
    for (std::size_t index = 0; index < kShardCount; ++index) TakeFrom(shards_[index], upTo, taken_[index]);
    WriteTaken(upTo);
}

// Never destroyed: detached threads may trace while the process ends.
TraceQueue& Queue() {
    static TraceQueue* const queue = new TraceQueue;
    return *queue;
}

// An ending signal is handed to a watcher thread through a pipe (a write is all a handler may
// safely do); the watcher writes the queue out and lets the signal end the process.
std::atomic<int> endSignalPipe{-1};
std::atomic<pid_t> tracingProcess{0};

extern "C" void OnEndSignal(int number) {
    if (getpid() != tracingProcess.load()) {  // a child between fork and exec: end as before
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    const int savedError = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = write(endSignalPipe.load(), &byte, 1);
    errno = savedError;
}

[[noreturn]] void EndBySignal(int number) {
    CheckForLeaksBeforeTheEnd();
    signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number);
}

void WatchEndSignals(int readEnd) {
    unsigned char number = 0;
    ssize_t got = 0;
    do {
        got = read(readEnd, &number, 1);
    } while (got < 0 && errno == EINTR);
    Queue().WriteOutAndHold(kEndWriteWait);
    EndBySignal(got == 1 ? number : SIGTERM);
}

void HandleEndSignals() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    fcntl(ends[1], F_SETFL, O_NONBLOCK);  // a burst of signals never blocks a handler
    try {
        std::thread([readEnd = ends[0]] { WatchEndSignals(readEnd); }).detach();
    } catch (const std::system_error&) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    endSignalPipe = ends[1];
    tracingProcess = getpid();
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : kEndSignals) sigaddset(&action.sa_mask, number);
    for (const int number : kEndSignals) {
        struct sigaction current {};
        // A signal the process ignores, or one somebody else handles, is left as it is.
        if (sigaction(number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL)
            sigaction(number, &action, nullptr);
    }
}

std::terminate_handler terminateBefore = nullptr;

void WriteOutAndTerminate() {
    Queue().WriteOutAndHold(kEndWriteWait);
    if (terminateBefore != nullptr) terminateBefore();
    std::abort();
}

// Once per process: the queue is written out at exit, on an ending signal and on terminate.
void GuardTheProcessEnd() {
    static std::once_flag guarded;
    std::call_once(guarded, [] {
        std::atexit([] { Queue().StopBatching(); });
        terminateBefore = std::set_terminate(WriteOutAndTerminate);
        HandleEndSignals();
    });
}

// The line with each break inside it written as the two characters "\n" or "\r".
std::string WithBreaksEscaped(std::string_view line) {
    std::string written;
    written.reserve(line.size() + 8);
    for (const char c : line) {
        if (c == '\n') written += "\\n";
        else if (c == '\r') written += "\\r";
        else written += c;
    }
    return written;
}

}  // namespace

void Trace(std::string_view line) {
    if (line.ends_with("\r\n")) line.remove_suffix(2);
    else if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.find_first_of("\r\n") == std::string_view::npos) return Queue().Add(line);
    Queue().Add(WithBreaksEscaped(line));
}

void FlushTrace() { Queue().Flush(); }

TraceBatching::TraceBatching() {
    GuardTheProcessEnd();
    Queue().BeginBatching();
}

TraceBatching::~TraceBatching() { Queue().EndBatching(); }

}  // namespace vesker::platform
