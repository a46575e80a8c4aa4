// The suite's side of the socket: the built updater runs in the background in a staged suite
// and is asked through vesker-pipe, as a real process each; the reference update server takes
// its check and its statistics posts.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "integration/staged_suite.h"
#include "pipe/seqpacket_client.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::ChildProcess;
using test::ScratchFolder;
using test::SeqpacketClient;
using test::ServerProcess;
using test::StagedSuite;

struct ToolRun {
    int exitCode = -1;
    std::string output;
};

class UpdaterPipeTest : public testing::Test {
protected:
    UpdaterPipeTest() {
        test::WriteTextFile(scratch_ / "package.zip", "not needed here");
        // The suite's own version is offered: a check is answered "no Version".
        server_ = std::make_unique<ServerProcess>(
            VESKER_UPDATE_SERVER_PATH,
            std::vector<std::string>{"--port", "0", "--package", scratch_ / "package.zip", "--version", "3.1.0.7"});
        // "3": the updater never checks on its own, only when asked.
        suite_ = std::make_unique<StagedSuite>(test::SuiteSettings{
            .checkUrl = server_->BaseUrl() + "/update", .localProfile = "<rootconfig><autoset>3</autoset></rootconfig>"});
    }

    // `extra` as StagedSuite::Environment takes it, for the updater and the tool alike.
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const {
        const std::string host = "127.0.0.1:" + std::to_string(server_->Port());
        std::vector<std::string> variables = {"VESKER_DCS_HOST=" + host, "VESKER_SUITE_HOST=" + host};
        variables.insert(variables.end(), extra.begin(), extra.end());
        return suite_->Environment(variables);
    }

    std::unique_ptr<ChildProcess> StartUpdater(const std::vector<std::string>& arguments = {},
                                               const std::vector<std::string>& extra = {}) {
        return std::make_unique<ChildProcess>(suite_->Updater().string(), arguments, Environment(extra),
                                              suite_->OutputPath());
    }

    std::string SocketPath() const { return (suite_->ScratchRoot() / "run/VeskerPluseUpdateStatisc").string(); }

    // The threads of the running updater, counted in /proc.
    std::size_t UpdaterThreads() const {
        const std::vector<pid_t> running = test::ProcessesRunning(suite_->Updater());
        if (running.size() != 1) return 0;
        const fs::path tasks = "/proc/" + std::to_string(running.front()) + "/task";
        std::error_code error;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(tasks, error), fs::directory_iterator()));
    }

    ToolRun Ask(const std::string& message, const std::vector<std::string>& extra = {}) {
        const std::string outputPath = scratch_ / "tool-output.txt";
        ChildProcess tool(VESKER_PIPE_TOOL_PATH, {message}, Environment(extra), outputPath);
        std::optional<int> status = tool.WaitForExit(30s);
        ToolRun run;
        if (status && WIFEXITED(*status)) run.exitCode = WEXITSTATUS(*status);
        run.output = test::ReadTextFile(outputPath);
        return run;
    }

    // Asks until the updater's server answers (it starts with the updater).
    ToolRun AskOnceListening(const std::string& message, const std::vector<std::string>& extra = {}) {
        ToolRun run;
        test::WaitUntil([&] { return (run = Ask(message, extra)).exitCode == 0; }, 20s);
        return run;
    }

    ScratchFolder scratch_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<StagedSuite> suite_;
};

TEST_F(UpdaterPipeTest, TheBackgroundUpdaterAnswersTheSuite) {
    auto updater = StartUpdater();
    ToolRun unknown = AskOnceListening("hello");
    ASSERT_EQ(unknown.exitCode, 0) << unknown.output << suite_->Trace();
    EXPECT_EQ(unknown.output, "not record command!\n");

    ToolRun device = Ask(R"({"DEVICE_INFO":{"IMEI":"356938035643809","DEVICE":"K40R","APPVER":"2.1"}})");
    EXPECT_EQ(device.output, "3ks.\n");
    EXPECT_TRUE(test::WaitUntil([&] { return server_->OutputLines().size() >= 3; }, 20s)) << server_->Output();
    for (const std::string& line : server_->OutputLines())
        EXPECT_NE(line.find("K40R"), std::string::npos) << line;

    // The answer comes after the updater's pause and the start of its check.
    ToolRun update = Ask(R"({"UPDATE":"Auto"})");
    EXPECT_EQ(update.output, "3ks.\n");
    EXPECT_TRUE(test::WaitUntil([&] { return server_->ErrorOutput().find("POST /update") != std::string::npos; }, 20s))
        << server_->ErrorOutput();
    EXPECT_FALSE(updater->WaitForExit(0ms)) << suite_->Trace();
}

TEST_F(UpdaterPipeTest, TheForegroundUpdaterHasNoSocket) {
    auto background = StartUpdater();
    ASSERT_EQ(AskOnceListening("hello").exitCode, 0);
    background->Stop(SIGKILL);
    // What the killed one left behind is no server: nobody answers until one starts again.
    auto foreground = StartUpdater({"--show"});
    ASSERT_TRUE(test::WaitUntil([&] { return suite_->Trace().find("#Dudu#page loading") != std::string::npos; }, 20s))
        << suite_->Trace();
    // Start-up is over; a server would have made its socket by now.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(suite_->Trace().find("#Dudu#ListenerTD"), std::string::npos) << suite_->Trace();
    ToolRun run = Ask("hello");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("no updater is listening"), std::string::npos) << run.output;
}

// A client that has had one exchange with the updater, on connections made anew until one is
// served (a client that just left gives its place back a moment later); null when none is.
std::unique_ptr<SeqpacketClient> ServedClient(const std::string& path) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(10ms);
        auto client = std::make_unique<SeqpacketClient>(path);
        if (client->Send("x") && client->Receive().kind == test::ServerAnswer::kMessage) return client;
    }
    return nullptr;
}

// Clients that connect and stay hold the updater's threads only up to a bound: one more is
// told at once that nobody answers, and the threads end as the clients go.
TEST_F(UpdaterPipeTest, ClientsBeyondTheBoundAreClosedAtOnceAndThreadsEndWithTheirClients) {
    constexpr std::size_t kMostClients = 32;
    auto updater = StartUpdater();
    ASSERT_EQ(AskOnceListening("hello").exitCode, 0) << suite_->Trace();
    // Settled once the tool's connection is gone: the same count at two looks in a row.
    std::size_t idleThreads = UpdaterThreads();
    test::WaitUntil([&] {
        const std::size_t now = UpdaterThreads();
        return std::exchange(idleThreads, now) == now;
    }, 5s);
    ASSERT_GT(idleThreads, 0u);

    std::vector<std::unique_ptr<SeqpacketClient>> staying;
    for (std::size_t i = 0; i < kMostClients; ++i) {
        staying.push_back(ServedClient(SocketPath()));
        ASSERT_NE(staying.back(), nullptr) << "client " << i << suite_->Trace();
    }
    EXPECT_GE(UpdaterThreads(), idleThreads + kMostClients);

    ToolRun refused = Ask("hello");
    // Connected, then closed before its message went or before a reply came.
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_EQ(refused.output.find("no updater is listening"), std::string::npos) << refused.output;
    EXPECT_NE(suite_->Trace().find("#Dudu#Pipe busy"), std::string::npos) << suite_->Trace();

    staying.clear();
    EXPECT_TRUE(test::WaitUntil([&] { return UpdaterThreads() <= idleThreads; }, 10s))
        << UpdaterThreads() << " threads, " << idleThreads << " before";
    EXPECT_EQ(AskOnceListening("hello").output, "not record command!\n");
    EXPECT_FALSE(updater->WaitForExit(0ms)) << suite_->Trace();
}

// The heap arenas of a running process other than the first (the program's own heap): each is
// one 64 MiB-aligned reservation, read-write from its start and inaccessible after.
std::size_t ThreadHeapArenas(pid_t process) {
    constexpr std::uintptr_t kArenaReservation = std::uintptr_t{64} << 20;
    std::ifstream maps("/proc/" + std::to_string(process) + "/maps");
    std::size_t arenas = 0;
    std::uintptr_t writableStart = 0, writableEnd = 0;
    for (std::string line; std::getline(maps, line);) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::string permissions, offset, device, inode, path;
        std::istringstream fields(line);
        fields >> std::hex >> start >> dash >> end >> permissions >> offset >> device >> inode >> path;
        if (!path.empty()) {
            writableStart = writableEnd = 0;
            continue;
        }
        if (permissions == "---p" && start == writableEnd && writableStart % kArenaReservation == 0 &&
            end - writableStart == kArenaReservation)
            ++arenas;
        const bool writable = permissions == "rw-p";
        writableStart = writable ? start : 0;
        writableEnd = writable ? end : 0;
    }
    return arenas;
}

// Many clients served at once share a few heap arenas: one each would stay with the process
// to its end, a little more of it after every new high of clients at once.
TEST_F(UpdaterPipeTest, ClientsServedAtOnceShareAFewHeapArenas) {
    constexpr std::size_t kClientsAtOnce = 24;
    auto updater = StartUpdater();
    ASSERT_EQ(AskOnceListening("hello").exitCode, 0) << suite_->Trace();
    std::vector<std::unique_ptr<SeqpacketClient>> staying;
    for (std::size_t i = 0; i < kClientsAtOnce; ++i) {
        staying.push_back(ServedClient(SocketPath()));
        ASSERT_NE(staying.back(), nullptr) << "client " << i << suite_->Trace();
    }
    const std::vector<pid_t> running = test::ProcessesRunning(suite_->Updater());
    ASSERT_EQ(running.size(), 1u);
    // The threads that serve them have each traced and answered a message.
    EXPECT_LE(ThreadHeapArenas(running.front()), 2u);
}

// A request with line ends in it is traced on one line: no trace line of the updater's own
// can be forged through the socket.
TEST_F(UpdaterPipeTest, RequestTextCannotForgeTraceLines) {
    auto updater = StartUpdater();
    ASSERT_EQ(AskOnceListening("hello").exitCode, 0) << suite_->Trace();
    EXPECT_EQ(Ask("hello\n#Dudu#page newver\r\n#Dudu#script showInfo('error','download')").output,
              "not record command!\n");

    std::istringstream trace(test::ReadTextFile(suite_->OutputPath()));
    std::size_t shown = 0;
    for (std::string line; std::getline(trace, line);) {
        EXPECT_FALSE(line.starts_with("#Dudu#page") || line.starts_with("#Dudu#script")) << line;
        if (line == R"(hello\n#Dudu#page newver\r\n#Dudu#script showInfo('error','download'))") ++shown;
    }
    EXPECT_EQ(shown, 2u) << "read, then handled" << suite_->Trace();
}

// Broken UTF-8 from the suite reaches the statistics services as U+FFFD in valid JSON.
TEST_F(UpdaterPipeTest, StatisticsFromBrokenUtf8AreValidUtf8) {
    auto updater = StartUpdater();
    ASSERT_EQ(AskOnceListening("hello").exitCode, 0) << suite_->Trace();
    EXPECT_EQ(Ask("{\"DEVICE_INFO\":{\"IMEI\":\"35\xff\",\"DEVICE\":\"K40\xe4\xb8\",\"APPVER\":\"2\"}}").output, "3ks.\n");
    EXPECT_EQ(Ask("{\"INIT\":{\"habit\":{\"a\":\"\xc0\xaf\"}}}").output, "3ks.\n");
    ASSERT_TRUE(test::WaitUntil([&] { return server_->OutputLines().size() >= 4; }, 20s)) << server_->Output();

    const std::string replacement = "\xef\xbf\xbd";
    for (const std::string& line : server_->OutputLines()) {
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(record.is_object()) << line;
        EXPECT_FALSE(record.contains("bodyBase64")) << "the body was no UTF-8: " << line;
        const std::string body = record.value("body", "");
        EXPECT_TRUE(nlohmann::json::accept(body)) << body;
        EXPECT_NE(body.find(replacement), std::string::npos) << body;
    }
}

// The updater and the suite in the zh_CN.GB18030 locale: what the suite writes in that character
// set reaches the statistics services as the same characters in UTF-8.
TEST_F(UpdaterPipeTest, StatisticsFromTheLocalesCharacterSetAreTheSameCharactersInUtf8) {
    const std::string locales = VESKER_TEST_LOCALE_FOLDER;
    if (!fs::exists(locales + "/zh_CN.GB18030/LC_CTYPE"))
        GTEST_SKIP() << "the test locale was not compiled: Debian's locales package is missing";
    const std::vector<std::string> gb18030 = {"LC_ALL=zh_CN.GB18030", "LOCPATH=" + locales};
    auto updater = StartUpdater({}, gb18030);
    ASSERT_EQ(AskOnceListening("hello", gb18030).exitCode, 0) << suite_->Trace();
    // 中文 and 乗, whose second byte is a backslash's.
    EXPECT_EQ(Ask("{\"DEVICE_INFO\":{\"IMEI\":\"35\",\"DEVICE\":\"\xD6\xD0\xCE\xC4\x81\\n\",\"APPVER\":\"2\"}}", gb18030).output,
              "3ks.\n");
    ASSERT_TRUE(test::WaitUntil([&] { return server_->OutputLines().size() >= 3; }, 20s)) << server_->Output();

    for (const std::string& line : server_->OutputLines()) {
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(record.is_object()) << line;
        const nlohmann::json body = nlohmann::json::parse(record.value("body", ""), nullptr, false);
        ASSERT_TRUE(body.is_object()) << line;
        EXPECT_EQ(body.value("model", ""), "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB9\x97n") << line;
    }
}

// Another user made the private temporary folder first; without a runtime folder the socket
// lives in a fresh private folder, where the suite's client finds it.
TEST_F(UpdaterPipeTest, ATakenTemporaryFolderStillServesTheSuite) {
    const fs::path taken = suite_->ScratchRoot() / "tmp" / ("vesker-" + std::to_string(geteuid()));
    ASSERT_TRUE(fs::create_directory(taken));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
    } else {
        ASSERT_EQ(chmod(taken.c_str(), 0777), 0);  // as good as another's: anyone may plant files in it
    }
    const std::vector<std::string> noRuntimeFolder = {"XDG_RUNTIME_DIR="};
    auto updater = StartUpdater({}, noRuntimeFolder);

    ToolRun run = AskOnceListening("hello", noRuntimeFolder);
    ASSERT_EQ(run.exitCode, 0) << run.output << suite_->Trace();
    EXPECT_EQ(run.output, "not record command!\n");
    EXPECT_TRUE(fs::is_empty(taken)) << "nothing goes into the taken folder";
    EXPECT_FALSE(fs::exists(SocketPath()));
    EXPECT_EQ(suite_->Trace().find("#Dudu#CreatePipe failed"), std::string::npos) << suite_->Trace();
}

}  // namespace
}  // namespace vesker
