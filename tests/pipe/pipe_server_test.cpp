#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pipe/pipe_name.h"
#include "pipe/pipe_server.h"
#include "pipe/recording_command_target.h"
#include "pipe/running_pipe_server.h"
#include "pipe/scoped_update_search_pause.h"
#include "pipe/seqpacket_client.h"
#include "platform/trace.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "util/thread_start.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
using test::AskOnce;
using test::RunningPipeServer;
using test::SeqpacketClient;
using test::ServerAnswer;
using test::WithZero;

const std::string kKnownReply = WithZero("3ks.");
const std::string kUnknownReply = WithZero("not record command!");
// Recognised, and sends nothing anywhere.
const std::string kQuietCommand = R"({"INIT":{"x":"ab"}})";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// True when `wanted` appear in `lines` in this order, others between them allowed.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    std::size_t next = 0;
    for (const std::string& line : lines)
        if (next < wanted.size() && line == wanted[next]) ++next;
    return next == wanted.size();
}

TEST(PipeServer, RepliesIncludeTheirTerminatingZero) {
    const std::string& path = RunningPipeServer();
    ServerAnswer known = AskOnce(path, kQuietCommand);
    ASSERT_EQ(known.kind, ServerAnswer::kMessage);
    EXPECT_EQ(known.bytes, kKnownReply);
    EXPECT_EQ(known.bytes.size(), 5u);
    ServerAnswer unknown = AskOnce(path, "hello");
    ASSERT_EQ(unknown.kind, ServerAnswer::kMessage);
    EXPECT_EQ(unknown.bytes, kUnknownReply);
    EXPECT_EQ(unknown.bytes.size(), 20u);
}

TEST(PipeServer, AnswersSeveralMessagesOnOneConnectionInOrder) {
    SeqpacketClient client(RunningPipeServer());
    ASSERT_TRUE(client.IsConnected());
    const std::vector<std::pair<std::string, std::string>> exchange = {
        {kQuietCommand, kKnownReply}, {"{}", kUnknownReply}, {kQuietCommand, kKnownReply}, {"x", kUnknownReply}};
    for (const auto& [message, reply] : exchange) ASSERT_TRUE(client.Send(message));
    for (const auto& [message, reply] : exchange) {
        ServerAnswer answer = client.Receive();
        ASSERT_EQ(answer.kind, ServerAnswer::kMessage) << message;
        EXPECT_EQ(answer.bytes, reply) << message;
    }
}

TEST(PipeServer, MessagesUpToTheBufferSizeAreHandledLongerOrEmptyOnesEndTheConnection) {
    struct Case {
        std::string name;
        std::string message;
        std::string reply;  // empty: the connection ends without one
    };
    const std::string full = kQuietCommand + std::string(kPipeBufferSize - kQuietCommand.size(), ' ');
    const std::vector<Case> cases = {
        {"4096 bytes", full, kKnownReply},
        {"4097 bytes", full + " ", ""},
        {"64 KiB", std::string(65536, ' '), ""},
        {"empty", "", ""},
        {"zero inside, command before it", kQuietCommand + std::string(1, '\0') + "tail", kKnownReply},
        {"zero inside, command after it", std::string("x\0", 2) + kQuietCommand, kUnknownReply},
    };
    for (const Case& c : cases) {
        SeqpacketClient client(RunningPipeServer());
        ASSERT_TRUE(client.IsConnected());
        ASSERT_TRUE(client.Send(c.message)) << c.name;
        ServerAnswer answer = client.Receive();
        if (c.reply.empty()) {
            EXPECT_EQ(answer.kind, ServerAnswer::kClosed) << c.name;
        } else {
            ASSERT_EQ(answer.kind, ServerAnswer::kMessage) << c.name;
            EXPECT_EQ(answer.bytes, c.reply) << c.name;
            // Still serving the connection.
            ASSERT_TRUE(client.Send("x"));
            EXPECT_EQ(client.Receive().bytes, kUnknownReply) << c.name;
        }
    }
}

TEST(PipeServer, TracesEachStepOfAConnection) {
    const std::string& path = RunningPipeServer();
    testing::internal::CaptureStderr();
    {
        platform::TraceBatching batching;  // as the updater traces
        SeqpacketClient client(path);
        ASSERT_TRUE(client.Send("hello"));
        ASSERT_EQ(client.Receive().kind, ServerAnswer::kMessage);
        // An empty message ends the connection; once it has ended, its trace is complete.
        ASSERT_TRUE(client.Send(""));
        ASSERT_EQ(client.Receive().kind, ServerAnswer::kClosed);
        // The listener traces the hand-over after the thread started; once it has accepted the
        // next client, that line is out too.
        ASSERT_EQ(AskOnce(path, "next").kind, ServerAnswer::kMessage);
    }
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    const std::string all = ::testing::PrintToString(lines);
    EXPECT_TRUE(InOrder(lines, {"#Dudu#Client Connected", "#Dudu#CreateThreadSuccess"})) << all;
    EXPECT_TRUE(InOrder(lines, {"#Dudu#InstanceThread", "#Dudu#readdata", "hello", "#Dudu#parse data", "#Dudu#PipeData",
                                "hello", "#Dudu#send replay", "#Dudu#readdata", ""}))
        << all;
}

TEST(PipeServer, TracesEachRequestAsItCameThoughTheBufferIsReused) {
    const std::string longer = "a longer request";
    const std::string oversized(kPipeBufferSize + 100, 'y');
    testing::internal::CaptureStderr();
    {
        platform::TraceBatching batching;
        SeqpacketClient client(RunningPipeServer());
        for (const std::string& message : {longer, std::string("x")}) {
            ASSERT_TRUE(client.Send(message));
            ASSERT_EQ(client.Receive().kind, ServerAnswer::kMessage) << message;
        }
        ASSERT_TRUE(client.Send(oversized));
        ASSERT_EQ(client.Receive().kind, ServerAnswer::kClosed);
    }
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(InOrder(lines, {"#Dudu#readdata", longer, "#Dudu#readdata", "x", "#Dudu#parse data", "#Dudu#PipeData",
                                "x", "#Dudu#send replay", "#Dudu#readdata", oversized.substr(0, kPipeBufferSize)}))
        << ::testing::PrintToString(lines);
}

// Request text cannot start a trace line of its own: line ends and other control characters
// are escaped, backslashes doubled, in both lines that show the request.
TEST(PipeServer, TracesRequestTextOnItsOwnLine) {
    const std::string forging = "a\n#Dudu#page newver\r\n#Dudu#x\x01\x1b[2K\x7f\\n\t\xc3\xa9";
    const std::string escaped = R"(a\n#Dudu#page newver\r\n#Dudu#x\x01\x1b[2K\x7f\\n\t)" "\xc3\xa9";
    testing::internal::CaptureStderr();
    {
        platform::TraceBatching batching;
        SeqpacketClient client(RunningPipeServer());
        ASSERT_TRUE(client.Send(forging));
        ASSERT_EQ(client.Receive().kind, ServerAnswer::kMessage);
        ASSERT_TRUE(client.Send(""));
        ASSERT_EQ(client.Receive().kind, ServerAnswer::kClosed);
    }
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    const std::string all = ::testing::PrintToString(lines);
    EXPECT_TRUE(InOrder(lines, {"#Dudu#readdata", escaped, "#Dudu#PipeData", escaped, "#Dudu#send replay"})) << all;
    for (const std::string& line : lines) {
        EXPECT_FALSE(line.starts_with("#Dudu#page newver")) << all;
        EXPECT_FALSE(line.starts_with("#Dudu#x")) << all;
    }
}

// A listener of its own with these limits in `runtime`, acting on nothing; it runs for the
// rest of the process. Returns its socket's path once it answers there.
std::string StartOwnListener(const test::ScratchFolder& runtime, PipeServerLimits limits) {
    const std::string path = runtime / std::string(kPipeName);
    test::ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.Path().string());
    StartThread([limits] { ListenerTD(nullptr, limits); });
    for (int attempt = 0; attempt < 500 && AskOnce(path, "x").kind != ServerAnswer::kMessage; ++attempt)
        std::this_thread::sleep_for(10ms);
    return path;
}

// A client that has had one exchange, on connections made anew until one is served (a place
// given back comes back a moment after its client saw the connection end); null when none is.
std::unique_ptr<SeqpacketClient> ServedClient(const std::string& path) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(10ms);
        auto client = std::make_unique<SeqpacketClient>(path);
        if (client->Send("x") && client->Receive().bytes == kUnknownReply) return client;
    }
    return nullptr;
}

TEST(PipeServer, AClientThatSendsNothingIsClosedAndItsPlaceComesBack) {
    test::ScratchFolder runtime;
    testing::internal::CaptureStderr();
    const std::string path = StartOwnListener(runtime, {.idleLimit = 200ms, .mostClients = 1});

    SeqpacketClient silent(path);
    ASSERT_TRUE(silent.IsConnected());
    EXPECT_EQ(silent.Receive().kind, ServerAnswer::kClosed);
    // The one place is free again: the silent client's thread has returned.
    std::unique_ptr<SeqpacketClient> paused = ServedClient(path);
    ASSERT_NE(paused, nullptr);
    EXPECT_EQ(paused->Receive().kind, ServerAnswer::kClosed) << "silent after a message";
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("#Dudu#Pipe idle: connection closed"), std::string::npos) << trace;
}

TEST(PipeServer, ClientsBeyondTheBoundAreClosedAtOnceOthersStayServed) {
    test::ScratchFolder runtime;
    testing::internal::CaptureStderr();
    const std::string path = StartOwnListener(runtime, {.idleLimit = 10min, .mostClients = 2});

    std::unique_ptr<SeqpacketClient> first = ServedClient(path);
    std::unique_ptr<SeqpacketClient> second = ServedClient(path);
    ASSERT_TRUE(first && second);
    SeqpacketClient third(path);
    ASSERT_TRUE(third.IsConnected());
    third.Send("x");
    EXPECT_EQ(third.Receive().kind, ServerAnswer::kClosed);

    ASSERT_TRUE(second->Send("y"));
    EXPECT_EQ(second->Receive().bytes, kUnknownReply) << "the clients within the bound are still served";
    first.reset();
    EXPECT_NE(ServedClient(path), nullptr) << "a client that left gives its place back";
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("#Dudu#Pipe busy: too many clients, connection closed"), std::string::npos) << trace;
}

TEST(PipeServer, AnUpdateWaitingOnOneConnectionDoesNotHoldUpAnother) {
    const auto pause = 3s;
    test::ScopedUpdateSearchPause longPause(pause);
    test::RecordingCommandTarget& target = test::RunningPipeServerTarget();
    SeqpacketClient updating(RunningPipeServer());
    const std::size_t before = target.Calls().size();

    ASSERT_TRUE(updating.Send(R"({"UPDATE":"Manual"})"));
    ASSERT_TRUE(target.WaitForCalls(before + 1));  // the target was told: the pause is running
    EXPECT_EQ(AskOnce(RunningPipeServer(), "other").bytes, kUnknownReply);
    EXPECT_EQ(updating.Receive(0ms).kind, ServerAnswer::kNothingYet);
    EXPECT_EQ(target.Calls().size(), before + 1);

    ServerAnswer late = updating.Receive();
    ASSERT_EQ(late.kind, ServerAnswer::kMessage);
    EXPECT_EQ(late.bytes, kKnownReply);
    // The check started once the pause was over, before the reply went.
    const std::vector<test::TargetCall> calls = target.Calls();
    ASSERT_EQ(calls.size(), before + 2);
    EXPECT_EQ(calls[before].name, "NotifyCheckRequested");
    EXPECT_EQ(calls[before].argument, "M");
    EXPECT_EQ(calls[before + 1].name, "StartUpdateCheck");
    EXPECT_GE(calls[before + 1].at - calls[before].at, pause);
}

// Raw socket calls, so the server side under test does not make its own obstacle.
int ListenAt(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(descriptor, 8) != 0)
        return -1;
    return descriptor;
}

TEST(PipeServer, WaitsWhileAnotherServesTheSocketAndTakesOverWhatItLeaves) {
    test::ScratchFolder runtime;
    const std::string path = runtime / std::string(kPipeName);
    const int other = ListenAt(path);
    ASSERT_GE(other, 0);
    SetListenerRetryPause(50ms);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        test::ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.Path().string());
        StartThread([] { ListenerTD(nullptr); });  // commands act on nothing
        struct stat before {};
        struct stat after {};
        lstat(path.c_str(), &before);
        // Several attempts meet the live socket, the later ones with its queue full.
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        // The other server goes without removing its file; the listener replaces that one.
        close(other);
        ServerAnswer answer;
        for (int attempt = 0; attempt < 200 && answer.kind != ServerAnswer::kMessage; ++attempt) {
            std::this_thread::sleep_for(20ms);
            answer = AskOnce(path, "hello");
        }
        EXPECT_EQ(answer.bytes, kUnknownReply);
    }
    SetListenerRetryPause(3000ms);
    const std::string output = testing::internal::GetCapturedStdout();
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(output.rfind("CreatePipe failedCreatePipe failed", 0), 0u) << output;
    EXPECT_TRUE(InOrder(lines, {"#Dudu#ListenerTD", "#Dudu#CreateNamedPipe", "#Dudu#CreatePipe failed",
                                "#Dudu#CreateNamedPipe", "#Dudu#CreatePipe failed", "#Dudu#CreateNamedPipe",
                                "#Dudu#Client Connected"}))
        << ::testing::PrintToString(lines);
}

// Every free descriptor of the process taken, below a lowered limit, while the object lives:
// an accept then fails with EMFILE. Given back, and the limit restored, when it goes.
class AllDescriptorsTaken {
public:
    AllDescriptorsTaken() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(highest) + 1;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int taken; (taken = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) >= 0;) taken_.push_back(taken);
        error_ = errno;
    }
    ~AllDescriptorsTaken() {
        for (const int taken : taken_) close(taken);
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    AllDescriptorsTaken(const AllDescriptorsTaken&) = delete;
    AllDescriptorsTaken& operator=(const AllDescriptorsTaken&) = delete;

    int Error() const { return error_; }

private:
    rlimit saved_{};
    std::vector<int> taken_;
    int error_ = 0;
};

// Standard error into a pipe while the object lives, to be read as it comes.
class StderrPipe {
public:
    StderrPipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        readEnd_ = ends[0];
        saved_ = dup(STDERR_FILENO);
        dup2(ends[1], STDERR_FILENO);
        close(ends[1]);
    }
    ~StderrPipe() {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
        if (readEnd_ >= 0) close(readEnd_);
    }
    StderrPipe(const StderrPipe&) = delete;
    StderrPipe& operator=(const StderrPipe&) = delete;

    // Reads until `text` has come after the first `from` bytes, for at most `limit`; everything
    // read so far.
    std::string ReadUntil(const std::string& text, std::chrono::milliseconds limit, std::size_t from = 0) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (read_.find(text, from) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd wait{readEnd_, POLLIN, 0};
            if (poll(&wait, 1, 100) <= 0) continue;
            char block[4096];
            const ssize_t got = read(readEnd_, block, sizeof block);
            if (got <= 0) break;
            read_.append(block, static_cast<std::size_t>(got));
        }
        return read_;
    }
    std::size_t Size() const { return read_.size(); }

private:
    int readEnd_ = -1;
    int saved_ = -1;
    std::string read_;
};

int SeqpacketSocket(int receiveSeconds) {
    const int descriptor = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const timeval wait{receiveSeconds, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return descriptor;
}

bool ConnectAndSend(int descriptor, const std::string& path, const std::string& message) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           send(descriptor, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
}

std::string ReceiveText(int descriptor) {
    char reply[64] = {};
    const ssize_t got = recv(descriptor, reply, sizeof reply, 0);
    return got > 0 ? std::string(reply, static_cast<std::size_t>(got)) : std::string(got < 0 ? std::strerror(errno) : "closed");
}

// No descriptor left for a client: the accept fails, and the listener goes on listening. A
// client waiting in its queue meanwhile is served once descriptors are free again.
TEST(PipeServer, AFailedAcceptKeepsTheSocketAndTheClientsWaitingOnIt) {
    const std::string failure = "#Dudu#PipeErr Num: " + std::to_string(EMFILE);
    test::ScratchFolder runtime;
    const std::string path = runtime / std::string(kPipeName);
    // Made before the descriptors run out; connecting and sending then take none.
    const int served = SeqpacketSocket(20);
    const int first = SeqpacketSocket(20);
    const int queued = SeqpacketSocket(20);
    ASSERT_TRUE(served >= 0 && first >= 0 && queued >= 0);
    std::string trace;
    {
        StderrPipe stderrPipe;
        {
            test::ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.Path().string());
            StartThread([] { ListenerTD(nullptr); });
            ASSERT_NE(stderrPipe.ReadUntil("#Dudu#CreateNamedPipe", 20s).find("#Dudu#CreateNamedPipe"), std::string::npos);
        }
        // One client served before, and connected throughout: the way from accept to its thread
        // has been gone once (the sanitizers' runtime may want a descriptor the first time), and
        // its descriptor stays taken.
        ASSERT_TRUE(ConnectAndSend(served, path, "served")) << std::strerror(errno);
        ASSERT_EQ(ReceiveText(served), kUnknownReply);
        {
            AllDescriptorsTaken full;
            ASSERT_EQ(full.Error(), EMFILE);
            // A listener already waiting holds a descriptor for the next client: the first one
            // takes it, if it is there. The next accept fails whatever the queue holds.
            ASSERT_TRUE(ConnectAndSend(first, path, "first")) << std::strerror(errno);
            ASSERT_TRUE(ConnectAndSend(queued, path, "queued")) << std::strerror(errno);
            const std::size_t connected = stderrPipe.Size();
            trace = stderrPipe.ReadUntil(failure, 20s, connected);
            ASSERT_NE(trace.find(failure, connected), std::string::npos) << "no accept failed with the client queued: "
                                                                         << trace;
        }
        // Descriptors free again: the listener's next attempt takes the queued client.
        trace = stderrPipe.ReadUntil("queued", 20s);
    }
    EXPECT_EQ(ReceiveText(queued), kUnknownReply) << trace;
    EXPECT_EQ(ReceiveText(first), kUnknownReply) << trace;
    close(served);
    close(first);
    close(queued);
    EXPECT_EQ(AskOnce(path, "again").bytes, kUnknownReply) << "the same socket still serves";
    EXPECT_EQ(trace.find("#Dudu#CreateNamedPipe"), trace.rfind("#Dudu#CreateNamedPipe")) << "no socket was made again: "
                                                                                        << trace;
}

}  // namespace
}  // namespace vesker
