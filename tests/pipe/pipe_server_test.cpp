#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

}  // namespace
}  // namespace vesker
