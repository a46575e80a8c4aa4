// The background updater's worker threads as a real process meets them: a system that refuses
// new threads (a pids cgroup holding the updater at the threads it has), and a statistics host
// that takes connections and never answers while the suite sends one document after another.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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

constexpr const char* kDeviceInfo = R"({"DEVICE_INFO":{"IMEI":"356938035643809","DEVICE":"K40R","APPVER":"2.1"}})";
constexpr const char* kUpdateAsked = R"({"UPDATE":"Auto"})";

bool WriteSmallFile(const fs::path& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}

std::string ReadSmallFile(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A control group of the pids controller (cgroup v1's pids hierarchy, or cgroup v2 with pids
// enabled) made for one test and removed with it; the processes still in it go back to its
// parent first. Unavailable where no such hierarchy can be written.
class PidsCgroup {
public:
    PidsCgroup() {
        const std::string name = "vesker-test-" + std::to_string(getpid());
        for (const fs::path& root : Hierarchies()) {
            std::error_code error;
            const fs::path folder = root / name;
            if (!fs::create_directory(folder, error)) continue;
            if (fs::exists(folder / "pids.max")) {
                folder_ = folder;
                return;
            }
            fs::remove(folder, error);
        }
    }
    ~PidsCgroup() {
        if (folder_.empty()) return;
        std::istringstream members(ReadSmallFile(folder_ / "cgroup.procs"));
        for (std::string pid; std::getline(members, pid);)
            if (!pid.empty()) WriteSmallFile(folder_.parent_path() / "cgroup.procs", pid);
        std::error_code error;
        for (int attempt = 0; attempt < 100 && !fs::remove(folder_, error); ++attempt) std::this_thread::sleep_for(20ms);
    }
    PidsCgroup(const PidsCgroup&) = delete;
    PidsCgroup& operator=(const PidsCgroup&) = delete;

    bool Available() const { return !folder_.empty(); }
    bool Add(pid_t process) const { return WriteSmallFile(folder_ / "cgroup.procs", std::to_string(process)); }
    // "max", or the number of tasks (threads and processes) the group may hold.
    bool SetMax(const std::string& most) const { return WriteSmallFile(folder_ / "pids.max", most); }
    long Current() const { return std::atol(ReadSmallFile(folder_ / "pids.current").c_str()); }

private:
    // The mount points of writable pids hierarchies, v1 first.
    static std::vector<fs::path> Hierarchies() {
        std::vector<fs::path> roots;
        std::istringstream mounts(ReadSmallFile("/proc/self/mounts"));
        for (std::string line; std::getline(mounts, line);) {
            std::istringstream fields(line);
            std::string device, place, type, options;
            fields >> device >> place >> type >> options;
            if (type == "cgroup" && ("," + options + ",").find(",pids,") != std::string::npos) {
                roots.insert(roots.begin(), place);
            } else if (type == "cgroup2" && ReadSmallFile(fs::path(place) / "cgroup.controllers").find("pids") !=
                                                std::string::npos) {
                WriteSmallFile(fs::path(place) / "cgroup.subtree_control", "+pids");
                roots.push_back(place);
            }
        }
        return roots;
    }

    fs::path folder_;
};

// A statistics host that takes every connection and never answers: connections stay open,
// unread, until the object goes.
class SilentHost {
public:
    SilentHost() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 1024) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener_ >= 0) close(listener_);
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SilentHost() {
        stopping_ = true;
        thread_.join();
        for (const int connection : connections_) close(connection);
        close(listener_);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    int Accepted() const { return accepted_; }

private:
    void Serve() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            connections_.push_back(connection);
            ++accepted_;
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::vector<int> connections_;  // the serving thread's own until it ends
    std::atomic<int> accepted_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A client that has had one exchange with the updater, on connections made anew until one is
// served; null when none is.
std::unique_ptr<SeqpacketClient> ServedClient(const std::string& path) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(10ms);
        auto client = std::make_unique<SeqpacketClient>(path);
        if (client->Send("x") && client->Receive().kind == test::ServerAnswer::kMessage) return client;
    }
    return nullptr;
}

std::string ReplyOf(SeqpacketClient& client, const std::string& message) {
    if (!client.Send(message)) return "(not sent)";
    const test::ServerAnswer answer = client.Receive(30s);
    if (answer.kind != test::ServerAnswer::kMessage) return "(no reply)";
    return answer.bytes.substr(0, answer.bytes.find('\0'));
}

class UpdaterThreadsTest : public testing::Test {
protected:
    UpdaterThreadsTest() {
        test::WriteTextFile(scratch_ / "package.zip", "not needed here");
        // The suite's own version is offered: a check is answered "no Version".
        server_ = std::make_unique<ServerProcess>(
            VESKER_UPDATE_SERVER_PATH,
            std::vector<std::string>{"--port", "0", "--package", scratch_ / "package.zip", "--version", "3.1.0.7"});
        // "3": the updater never checks on its own, only when asked.
        suite_ = std::make_unique<StagedSuite>(test::SuiteSettings{
            .checkUrl = server_->BaseUrl() + "/update", .localProfile = "<rootconfig><autoset>3</autoset></rootconfig>"});
    }

    // The background updater, its statistics going to `statisticsHost`.
    std::unique_ptr<ChildProcess> StartUpdater(const std::string& statisticsHost) {
        return std::make_unique<ChildProcess>(
            suite_->Updater().string(), std::vector<std::string>{},
            suite_->Environment({"VESKER_DCS_HOST=" + statisticsHost, "VESKER_SUITE_HOST=" + statisticsHost}),
            suite_->OutputPath());
    }

    std::string SocketPath() const { return (suite_->ScratchRoot() / "run/VeskerPluseUpdateStatisc").string(); }

    static std::size_t ThreadsOf(pid_t process) {
        std::error_code error;
        fs::directory_iterator tasks("/proc/" + std::to_string(process) + "/task", error);
        return error ? 0 : static_cast<std::size_t>(std::distance(tasks, fs::directory_iterator()));
    }

    // The same thread count at looks 300 ms apart.
    static std::size_t SettledThreadsOf(pid_t process) {
        std::size_t last = ThreadsOf(process);
        test::WaitUntil([&] {
            std::this_thread::sleep_for(300ms);
            return std::exchange(last, ThreadsOf(process)) == last;
        }, 10s);
        return last;
    }

    bool WaitForTrace(const std::string& line, std::chrono::milliseconds deadline = 30s) const {
        return test::WaitUntil([&] { return suite_->Trace().find(line) != std::string::npos; }, deadline);
    }
    std::string Output() const { return test::ReadTextFile(suite_->OutputPath()); }

    ScratchFolder scratch_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<StagedSuite> suite_;
};

// The system refuses the check's thread: the check ends on "post" like any failed check, and
// once threads can be made again the next check asked for reaches the server.
TEST_F(UpdaterThreadsTest, ACheckWhoseThreadIsRefusedFailsOnPostAndTheNextCheckRuns) {
    auto updater = StartUpdater("127.0.0.1:9");
    auto client = ServedClient(SocketPath());
    ASSERT_NE(client, nullptr) << suite_->Trace();
    SettledThreadsOf(updater->Pid());

    PidsCgroup limit;
    if (!limit.Available()) GTEST_SKIP() << "no writable pids cgroup on this system";
    ASSERT_TRUE(limit.Add(updater->Pid()));
    const long tasks = limit.Current();
    ASSERT_GT(tasks, 0);
    ASSERT_TRUE(limit.SetMax(std::to_string(tasks))) << "not one thread more";

    EXPECT_EQ(ReplyOf(*client, kUpdateAsked), "3ks.");
    ASSERT_TRUE(test::WaitUntil([&] { return Output().find("CreateThread failed") != std::string::npos; }, 30s))
        << Output();
    EXPECT_TRUE(WaitForTrace("#Dudu#script showInfo('error','post')")) << suite_->Trace();
    EXPECT_EQ(server_->ErrorOutput().find("POST /update"), std::string::npos) << server_->ErrorOutput();

    ASSERT_TRUE(limit.SetMax("max"));
    EXPECT_EQ(ReplyOf(*client, kUpdateAsked), "3ks.");
    EXPECT_TRUE(test::WaitUntil([&] { return server_->ErrorOutput().find("POST /update") != std::string::npos; }, 30s))
        << server_->ErrorOutput() << suite_->Trace();
    EXPECT_TRUE(WaitForTrace("#Dudu#script showInfo('error','noVersion')")) << suite_->Trace();
    EXPECT_EQ(suite_->Trace().find("#Dudu#check already under way"), std::string::npos) << suite_->Trace();
    EXPECT_FALSE(updater->WaitForExit(0ms)) << suite_->Trace();
}

// Each DEVICE_INFO message brings three statistics posts; with a host that never answers they
// wait in a line of their own served by a few workers, the oldest waiting given up when the line
// is full, while the updater's threads stay few.
TEST_F(UpdaterThreadsTest, PostsToAHostThatNeverAnswersKeepTheThreadsFew) {
    constexpr std::size_t kMostThreads = 20;
    SilentHost statistics;
    auto updater = StartUpdater(statistics.Host());
    auto client = ServedClient(SocketPath());
    ASSERT_NE(client, nullptr) << suite_->Trace();
    const std::size_t idleThreads = SettledThreadsOf(updater->Pid());

    std::atomic<bool> sending{true};
    std::atomic<std::size_t> mostThreads{0};
    std::thread watcher([&] {
        // On through the sending and a little after, while the posts are under way.
        std::optional<std::chrono::steady_clock::time_point> end;
        while (!end || std::chrono::steady_clock::now() < *end) {
            mostThreads = std::max(mostThreads.load(), ThreadsOf(updater->Pid()));
            if (!end && !sending) end = std::chrono::steady_clock::now() + 2s;
            std::this_thread::sleep_for(5ms);
        }
    });
    std::size_t answered = 0;
    for (int message = 0; message < 200; ++message)
        if (ReplyOf(*client, kDeviceInfo) == "3ks.") ++answered;
    sending = false;
    watcher.join();

    EXPECT_EQ(answered, 200u);
    EXPECT_LT(mostThreads.load(), kMostThreads) << idleThreads << " threads before the messages";
    EXPECT_TRUE(WaitForTrace("#Dudu#statistics post dropped: queue full")) << suite_->Trace();
    EXPECT_TRUE(test::WaitUntil([&] { return statistics.Accepted() >= 2; }, 10s)) << "the posts went out";
    EXPECT_FALSE(updater->WaitForExit(0ms)) << suite_->Trace();
}

}  // namespace
}  // namespace vesker
