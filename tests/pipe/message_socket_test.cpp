#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/message_socket.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace vesker::platform {
namespace {

using test::ScopedEnv;
using test::ScratchFolder;

constexpr const char* kName = "sock";

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

// A socket file as a process that died leaves it: bound, listened on, closed without removal.
void LeaveAbandonedSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_EQ(bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(descriptor, 1), 0);
    close(descriptor);
}

// Both ends of one connection through a listener at `path`.
struct ConnectedPair {
    MessageConnection client;
    MessageConnection server;
};

ConnectedPair Connect(MessageListener& listener, const std::string& path) {
    ConnectedPair pair;
    pair.client = ConnectMessageSocket(path);
    if (pair.client.IsOpen()) pair.server = listener.Accept();
    return pair;
}

bool Exchanges(MessageListener& listener, const std::string& path) {
    ConnectedPair pair = Connect(listener, path);
    char buffer[8] = {};
    return pair.server.IsOpen() && pair.client.Send("ping", 4) == 4 && pair.server.Receive(buffer, sizeof buffer) == 4 &&
           std::string(buffer) == "ping";
}

TEST(MessageSocketPath, PrefersAnExistingRuntimeFolderElseThePrivateTemporaryFolder) {
    ScratchFolder runtime;
    ScratchFolder temp;
    ScopedEnv tmpdir("TMPDIR", temp.Path().string());
    const std::string privateFolder = temp / ("vesker-" + std::to_string(geteuid()));
    struct Case {
        std::optional<std::string> runtimeVariable;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {runtime.Path().string(), runtime / kName},
        {runtime.Path().string() + "/", runtime / kName},
        {runtime / "missing", privateFolder + "/" + kName},
        {"", privateFolder + "/" + kName},
        {std::nullopt, privateFolder + "/" + kName},
    };
    for (const Case& c : cases) {
        ScopedEnv variable("XDG_RUNTIME_DIR", c.runtimeVariable);
        EXPECT_EQ(MessageSocketPath(kName), c.expected) << c.runtimeVariable.value_or("(unset)");
    }
    EXPECT_EQ(StatusOf(privateFolder).st_mode & 0777, 0700u);
}

// With the usual private temporary folder's name taken, listener and client still meet: in
// the fallback folder, found without the client making any folder.
TEST(FindMessageSocket, FindsTheSocketWhereverTheListenerMadeIt) {
    ScratchFolder temp;
    ScopedEnv tmpdir("TMPDIR", temp.Path().string());
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    const std::string usual = temp / ("vesker-" + std::to_string(geteuid()));
    EXPECT_EQ(FindMessageSocket(kName), usual + "/" + kName) << "where none is yet";
    EXPECT_FALSE(std::filesystem::exists(usual));

    test::WriteTextFile(usual, "someone else's");
    const std::string path = MessageSocketPath(kName);
    ASSERT_TRUE(path.starts_with(usual + ".")) << path;
    MessageListener listener = MessageListener::Create(path);
    ASSERT_TRUE(listener.IsOpen()) << std::strerror(listener.Error());
    EXPECT_EQ(FindMessageSocket(kName), path);
    EXPECT_TRUE(Exchanges(listener, FindMessageSocket(kName)));

    // The usual name freed and made again (by a client, say): the listener is still found.
    std::filesystem::remove(usual);
    ASSERT_EQ(mkdir(usual.c_str(), 0700), 0);
    EXPECT_EQ(FindMessageSocket(kName), path);

    ScopedEnv runtimeSet("XDG_RUNTIME_DIR", temp.Path().string());
    EXPECT_EQ(FindMessageSocket(kName), temp / kName);
}

TEST(MessageListener, MakesAPrivateSocketFileAndRemovesItWhenItGoes) {
    ScratchFolder folder;
    const std::string path = folder / kName;
    const mode_t previousMask = umask(0);
    MessageListener listener = MessageListener::Create(path);
    umask(previousMask);
    ASSERT_TRUE(listener.IsOpen()) << std::strerror(listener.Error());
    EXPECT_TRUE(S_ISSOCK(StatusOf(path).st_mode));
    EXPECT_EQ(StatusOf(path).st_mode & 0777, 0600u);
    EXPECT_TRUE(Exchanges(listener, path));
    listener = MessageListener();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(MessageListener, ReplacesTheSocketOfADeadProcess) {
    ScratchFolder folder;
    const std::string path = folder / kName;
    LeaveAbandonedSocket(path);
    MessageListener listener = MessageListener::Create(path);
    ASSERT_TRUE(listener.IsOpen()) << std::strerror(listener.Error());
    EXPECT_TRUE(Exchanges(listener, path));
}

TEST(MessageListener, LeavesALiveSocketAndOtherFilesAlone) {
    ScratchFolder folder;
    const std::string live = folder / "live";
    MessageListener owner = MessageListener::Create(live);
    ASSERT_TRUE(owner.IsOpen());
    const ino_t ownerInode = StatusOf(live).st_ino;
    {
        MessageListener second = MessageListener::Create(live);
        EXPECT_FALSE(second.IsOpen());
        EXPECT_EQ(second.Error(), EADDRINUSE);
    }
    EXPECT_EQ(StatusOf(live).st_ino, ownerInode);
    // The probe of the second one reaches the owner as a connection that ends at once.
    MessageConnection probe = owner.Accept();
    char buffer[8];
    EXPECT_EQ(probe.Receive(buffer, sizeof buffer), 0);
    EXPECT_TRUE(Exchanges(owner, live));

    const std::string file = folder / "file";
    test::WriteTextFile(file, "keep me");
    EXPECT_FALSE(MessageListener::Create(file).IsOpen());
    EXPECT_EQ(test::ReadTextFile(file), "keep me");
}

TEST(MessageListener, FailsCleanlyWhereNoSocketCanBe) {
    ScratchFolder folder;
    for (const std::string& path : {std::string(), folder / "missing/sock", folder / std::string(200, 'x')}) {
        MessageListener listener = MessageListener::Create(path);
        EXPECT_FALSE(listener.IsOpen()) << path;
        EXPECT_NE(listener.Error(), 0) << path;
        EXPECT_FALSE(ConnectMessageSocket(path).IsOpen()) << path;
    }
}

TEST(MessageConnection, AMessageLongerThanTheBufferIsAFailedRead) {
    ScratchFolder folder;
    const std::string path = folder / kName;
    MessageListener listener = MessageListener::Create(path);
    ConnectedPair pair = Connect(listener, path);
    ASSERT_TRUE(pair.server.IsOpen());
    std::vector<char> buffer(4096);
    for (const std::size_t size : {std::size_t{4096}, std::size_t{4097}, std::size_t{1}, std::size_t{0}}) {
        const std::string message(size, 'm');
        ASSERT_EQ(pair.client.Send(message.data(), message.size()), static_cast<std::ptrdiff_t>(size));
        const std::ptrdiff_t expected = size > buffer.size() ? -1 : static_cast<std::ptrdiff_t>(size);
        EXPECT_EQ(pair.server.Receive(buffer.data(), buffer.size()), expected) << size;
    }
}

TEST(MessageConnection, SendingToAClientThatLeftFailsWithoutEndingTheProcess) {
    ScratchFolder folder;
    const std::string path = folder / kName;
    MessageListener listener = MessageListener::Create(path);
    ConnectedPair pair = Connect(listener, path);
    ASSERT_TRUE(pair.server.IsOpen());
    pair.client.Close();
    EXPECT_EQ(pair.server.Send("late", 4), -1);
    char buffer[8];
    EXPECT_EQ(pair.server.Receive(buffer, sizeof buffer), 0);
}

}  // namespace
}  // namespace vesker::platform
