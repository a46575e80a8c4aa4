/*
 * Checks Trace, which writes each call as one line to standard error. It writes either at once or,
 * while a TraceBatching lives, queued for later. Queued lines are written by FlushTrace, by the
 * end of a batching, by the process's exit or by an ending signal. The helpers trace numbered
 * lines from many threads, and the output is then checked: no line may be lost, split, mixed with
 * another or moved out of its thread's order. The death tests run in a process of their own, so
 * exit and signal handling can be checked without ending the test runner.
 */
#include "platform/trace.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vesker::platform {
namespace {

using namespace std::chrono_literals;

// Only lines with the tests' marker are kept, so anything else written to standard error meanwhile
// is ignored.
std::vector<std::string> TraceLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (line.starts_with("#Dudu#")) lines.push_back(line);
    return lines;
}

// Each of `threads` threads traces "#Dudu#t<thread> <count>" for counts 0 to `perThread` - 1.
void TraceFromThreads(int threads, int perThread) {
    std::vector<std::thread> running;
    for (int thread = 0; thread < threads; ++thread) {
        // thread and perThread are captured by value, so each thread has its own copies.
        running.emplace_back([thread, perThread] {
            for (int count = 0; count < perThread; ++count)
                Trace("#Dudu#t" + std::to_string(thread) + " " + std::to_string(count) + "\r\n");
        });
    }
    for (std::thread& each : running) each.join();
}

// Every line TraceFromThreads traced is there once, whole, and each thread's in its order.
testing::AssertionResult HoldsEveryLineInThreadOrder(const std::vector<std::string>& lines, int threads,
                                                     int perThread) {
    std::map<int, int> nextCount;
    for (const std::string& line : lines) {
        int thread = -1;
        int count = -1;
        char rest = '\0';
        // The trailing %c makes sscanf return 3 when anything follows the count. Only a line made
        // of exactly the marker, a thread and a count passes.
        if (std::sscanf(line.c_str(), "#Dudu#t%d %d%c", &thread, &count, &rest) != 2 || thread < 0 || thread >= threads)
            return testing::AssertionFailure() << "a line not traced as such: '" << line << "'";
        // The count must be the next one due for that thread: after t2 0 and t2 1, only t2 2 may
        // come.
        if (count != nextCount[thread]++)
            return testing::AssertionFailure() << "'" << line << "' where count " << nextCount[thread] - 1 << " was due";
    }
    for (int thread = 0; thread < threads; ++thread) {
        // A thread that wrote nothing reads as 0 from the map and fails here as well.
        if (nextCount[thread] != perThread)
            return testing::AssertionFailure() << "thread " << thread << " wrote " << nextCount[thread] << " lines";
    }
    return testing::AssertionSuccess();
}

TEST(TraceTest, EachCallIsExactlyOneLineWrittenOrQueued) {
    // The same expectations must hold both with and without batching.
    for (const bool batched : {false, true}) {
        testing::internal::CaptureStderr();
        {
            std::optional<TraceBatching> batching;
            if (batched) batching.emplace();
            // A trailing \r\n or \n becomes a single \n, and a text without one gets one. An empty
            // text still gives an empty line.
            Trace("#Dudu#plain");
            Trace("#Dudu#Search response\r\n");
            Trace("#Dudu#unix end\n");
            Trace("");
            // Queued lines must be written before the capture ends.
            FlushTrace();
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "#Dudu#plain\n#Dudu#Search response\n#Dudu#unix end\n\n")
                << (batched ? "batched" : "direct");
        }
    }
}

// A text that carries line ends of its own cannot start a line: only the call's end ends it.
TEST(TraceTest, ALineEndInsideTheLineIsWrittenAsAnEscape) {
    for (const bool batched : {false, true}) {
        testing::internal::CaptureStderr();
        {
            std::optional<TraceBatching> batching;
            if (batched) batching.emplace();
            Trace("#Dudu#package name refused: 'a\n#Dudu#forged'");
            Trace("#Dudu#x\r\n#Dudu#forged\r\n");
            // Only a call's final line end ends its line. A leading \r and the first \n of a
            // trailing pair are written as escapes.
            Trace("\r#Dudu#forged\n\n");
            FlushTrace();
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "#Dudu#package name refused: 'a\\n#Dudu#forged'\n"
                      "#Dudu#x\\r\\n#Dudu#forged\n"
                      "\\r#Dudu#forged\\n\n")
                << (batched ? "batched" : "direct");
        }
    }
}

TEST(TraceTest, LinesOfMoreThreadsThanShardsAreAllWrittenWholeInEachThreadsOrder) {
    // 24 threads each write 500 lines, 12000 in all, under one batching.
    constexpr int kThreads = 24;
    constexpr int kPerThread = 500;
    testing::internal::CaptureStderr();
    {
        TraceBatching batching;
        TraceFromThreads(kThreads, kPerThread);
        FlushTrace();
    }
    EXPECT_TRUE(HoldsEveryLineInThreadOrder(TraceLines(testing::internal::GetCapturedStderr()), kThreads, kPerThread));
}

TEST(TraceTest, LinesOfThreadsTakingTurnsComeOutInTheOrderOfTheTurns) {
    constexpr int kThreads = 3;
    constexpr int kTurns = 3000;
    std::atomic<int> turn{0};
    testing::internal::CaptureStderr();
    {
        TraceBatching batching;
        std::vector<std::thread> players;
        for (int player = 0; player < kThreads; ++player) {
            // Player p takes turns p, p + 3, p + 6 and so on, spinning until the shared turn
            // reaches its own.
            players.emplace_back([player, &turn] {
                for (int mine = player; mine < kTurns; mine += kThreads) {
                    while (turn.load() != mine) std::this_thread::yield();
                    Trace("#Dudu#turn " + std::to_string(mine));
                    // The turn is handed on only after Trace returns. So each line is traced
                    // strictly after the one before it, whichever thread wrote that one.
                    turn = mine + 1;
                }
            });
        }
        for (std::thread& player : players) player.join();
        FlushTrace();
    }
    const std::vector<std::string> lines = TraceLines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kTurns));
    // Lines from different threads must come out in the order their calls ran, from turn 0 up to
    // 2999.
    for (int at = 0; at < kTurns; ++at) ASSERT_EQ(lines[at], "#Dudu#turn " + std::to_string(at));
}

TEST(TraceTest, CallersAheadOfAStalledStandardErrorWaitAndLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25000;  // more per thread than a shard queues before its callers wait
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int savedStderr = dup(STDERR_FILENO);
    // Standard error now writes into the pipe. Its only write ends are descriptor 2 and the copy
    // that is closed next.
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    std::string received;
    std::thread reader([&received, readEnd = ends[0]] {
        std::this_thread::sleep_for(100ms);  // the pipe fills and the writer stalls meanwhile
        char chunk[4096];
        // The reader keeps reading until end of file, which comes only once every write end is
        // closed.
        for (ssize_t got = 0; (got = read(readEnd, chunk, sizeof chunk)) > 0;) received.append(chunk, got);
    });
    {
        // The batching ends inside this block, so all 100000 lines reach the pipe before standard
        // error is restored.
        TraceBatching batching;
        TraceFromThreads(kThreads, kPerThread);
    }
    dup2(savedStderr, STDERR_FILENO);  // the pipe's last write end goes: the reader sees its end
    close(savedStderr);
    reader.join();
    close(ends[0]);
    EXPECT_TRUE(HoldsEveryLineInThreadOrder(TraceLines(received), kThreads, kPerThread));
}

TEST(TraceTest, TheEndOfEachBatchingWritesWhatIsQueued) {
    testing::internal::CaptureStderr();
    {
        TraceBatching outer;
        {
            TraceBatching inner;
            Trace("#Dudu#inner");
        }
        Trace("#Dudu#outer");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "#Dudu#inner\n#Dudu#outer\n");
}

// In a process of its own (a death test's): traces from several threads while batching and
// ends as `end` says, with lines still queued.
constexpr int kEndingThreads = 4;
constexpr int kEndingPerThread = 500;

[[noreturn]] void TraceThenEnd(const std::function<void()>& end) {
    // These signals are reset to their default action before the batching is made.
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) signal(number, SIG_DFL);
    [[maybe_unused]] static TraceBatching* const batching = new TraceBatching;  // alive while the process ends, as in the updater
    // These lines are still queued when end() runs. The batching is never destroyed, so only exit
    // or signal handling can write them.
    TraceFromThreads(kEndingThreads, kEndingPerThread);
    end();
    std::this_thread::sleep_for(10s);  // the end did not come
    // _Exit runs no exit handlers, and exit code 3 fails every expectation below.
    std::_Exit(3);
}

MATCHER(HoldsEveryLineOfTheEndingProcess, "") {
    // arg is the standard error written by the ending process.
    const testing::AssertionResult result = HoldsEveryLineInThreadOrder(TraceLines(arg), kEndingThreads, kEndingPerThread);
    *result_listener << result.message();
    return static_cast<bool>(result);
}

TEST(TraceDeathTest, QueuedLinesAreWrittenWhenTheProcessExitsOrASignalEndsIt) {
    // The threadsafe style runs each death test in a freshly started copy of the test program, not
    // a plain fork of this many-threaded one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit ends the process with code 0, so the queued lines must come out through the exit
    // path.
    EXPECT_EXIT(TraceThenEnd([] { std::exit(0); }), testing::ExitedWithCode(0), HoldsEveryLineOfTheEndingProcess());
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        // The process must die of the signal itself, yet must have written every queued line
        // first.
        EXPECT_EXIT(TraceThenEnd([number] { kill(getpid(), number); }), testing::KilledBySignal(number),
                    HoldsEveryLineOfTheEndingProcess())
            << strsignal(number);
    }
}

// A forked child that has not yet run another program still carries the handlers: its signal
// must end it alone, as before, and leave the parent's lines and life alone.
[[noreturn]] void ForkAChildThatIsEndedBySigterm() {
    signal(SIGTERM, SIG_DFL);
    [[maybe_unused]] static TraceBatching* const batching = new TraceBatching;
    // The child is forked with the batching and its handling already in place.
    const pid_t child = fork();
    if (child == 0) {
        raise(SIGTERM);
        std::this_thread::sleep_for(10s);
        _exit(3);
    }
    int status = 0;
    // The parent waits for the child and then traces how it ended.
    waitpid(child, &status, 0);
    const bool endedBySigterm = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    Trace(endedBySigterm ? "#Dudu#the child ended by SIGTERM" : "#Dudu#the child ended otherwise");
    std::this_thread::sleep_for(100ms);  // the parent would have been ended by now
    // exit writes the queued line, which the test then looks for in standard error.
    std::exit(0);
}

TEST(TraceDeathTest, ASignalToAForkedChildEndsTheChildAlone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ForkAChildThatIsEndedBySigterm(), testing::ExitedWithCode(0),
                testing::HasSubstr("#Dudu#the child ended by SIGTERM\n"));
}

// An ending signal runs no exit handlers, so the leak check an exit would run comes first.
void* volatile leakedBlock = nullptr;

[[noreturn, maybe_unused]] void LeakThenEndBySigterm() {
    signal(SIGTERM, SIG_DFL);
    [[maybe_unused]] static TraceBatching* const batching = new TraceBatching;
    // The only pointer to the block is cleared next, so its 48 bytes become a leak.
    leakedBlock = std::malloc(48);
    leakedBlock = nullptr;
    kill(getpid(), SIGTERM);
    std::this_thread::sleep_for(10s);
    std::_Exit(3);
}

TEST(TraceDeathTest, LeaksAreLookedForBeforeASignalEndsTheProcess) {
#ifdef VESKER_SANITIZER_EXIT_CODE
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The sanitizers' exit code together with their leak report shows that the leak check ran
    // before SIGTERM ended the process.
    EXPECT_EXIT(LeakThenEndBySigterm(), testing::ExitedWithCode(VESKER_SANITIZER_EXIT_CODE),
                testing::HasSubstr("ERROR: LeakSanitizer: detected memory leaks"));
#else
    // Without VESKER_SANITIZER_EXIT_CODE there is no leak check, so the test is skipped.
    GTEST_SKIP() << "only a build with the sanitizers looks for leaks";
#endif
}

}  // namespace
}  // namespace vesker::platform
