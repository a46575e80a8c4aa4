#include "platform/run_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/main_loop.h"
#include "support/foreign_lock.h"
#include "support/scratch_folder.h"

namespace vesker::platform {
namespace {

using test::ForeignLockHolder;
using test::LockHolderSeenFromAnotherProcess;

// Others see the lock from its taking to its release; the file stays, private to the user.
TEST(RunLockTest, OthersSeeTheLockWhileItIsHeld) {
    test::ScratchFolder scratch;
    const std::string path = scratch / "run.lock";
    {
        RunLock lock(path);
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is made before the lock is taken";
        EXPECT_EQ(lock.OtherHolder(), 0);
        ASSERT_TRUE(lock.Take());
        EXPECT_TRUE(lock.Take()) << "taken twice, still held";
        EXPECT_TRUE(lock.IsHeld());
        EXPECT_EQ(lock.OtherHolder(), 0) << "its own lock is nobody else's";
        EXPECT_EQ(LockHolderSeenFromAnotherProcess(path), getpid());
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);

        lock.Release();
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_EQ(LockHolderSeenFromAnotherProcess(path), 0);
        ASSERT_TRUE(lock.Take());
        EXPECT_EQ(LockHolderSeenFromAnotherProcess(path), getpid());
    }
    EXPECT_EQ(LockHolderSeenFromAnotherProcess(path), 0) << "its end gives the lock back";
    EXPECT_TRUE(std::filesystem::exists(path));
}

// Another process's lock is named and not taken over; once that process dies, crash or not,
// the lock is free.
TEST(RunLockTest, AnotherHolderIsNamedUntilItDies) {
    test::ScratchFolder scratch;
    const std::string path = scratch / "run.lock";
    ForeignLockHolder holder(path);
    RunLock lock(path);
    EXPECT_EQ(lock.OtherHolder(), holder.Pid());
    EXPECT_FALSE(lock.Take());
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_EQ(lock.OtherHolder(), holder.Pid()) << "asked again through the descriptor the failed take opened";

    holder.Kill();
    EXPECT_EQ(lock.OtherHolder(), 0);
    EXPECT_TRUE(lock.Take());
    EXPECT_EQ(LockHolderSeenFromAnotherProcess(path), getpid());
}

TEST(RunLockTest, AFileThatCannotBeMadeIsNoLock) {
    test::ScratchFolder scratch;
    RunLock lock(scratch / "missing-folder/run.lock");
    EXPECT_FALSE(lock.Take());
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_EQ(lock.OtherHolder(), 0);
}

// The request reaches the watch on the main loop; without a watch it no longer ends the process.
TEST(RunLockTest, ARequestToComeForwardReachesTheWatchOnTheMainLoop) {
    int requests = 0;
    {
        ComeForwardWatch watch([&requests] { ++requests; });
        ASSERT_TRUE(AskToComeForward(getpid()));
        ASSERT_TRUE(IterateMainLoopUntil([&] { return requests == 1; }, 5000));
        ASSERT_TRUE(AskToComeForward(getpid()));
        ASSERT_TRUE(IterateMainLoopUntil([&] { return requests == 2; }, 5000));
    }
    EXPECT_TRUE(AskToComeForward(getpid()));
    EXPECT_FALSE(IterateMainLoopUntil([&] { return requests != 2; }, 200));
    EXPECT_FALSE(AskToComeForward(0));
    EXPECT_FALSE(AskToComeForward(-1)) << "never a signal to a whole process group";
}

}  // namespace
}  // namespace vesker::platform
