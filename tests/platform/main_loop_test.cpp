/*
 * Tests the main-loop helpers. Tasks posted from another thread run on the thread that iterates
 * the loop, in the order posted. An OwnedTaskPoster's tasks are dropped once it is destroyed. A
 * repeating timer keeps ticking until removed, even from inside its own tick. MainLoop::Quit ends
 * Run, and a Quit issued before Run is kept.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/main_loop.h"

namespace vesker::platform {
namespace {

TEST(MainLoopTest, TasksFromOtherThreadsRunOnTheLoopInOrder) {
    // This test thread drives the loop through IterateMainLoopUntil, so every task must see this
    // id.
    const auto loopThread = std::this_thread::get_id();
    std::vector<int> order;
    bool allOnLoop = true;
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i) {
            // i is captured by value; order and allOnLoop are shared but touched only from the
            // loop thread.
            PostToMainLoop([&, i] {
                order.push_back(i);
                allOnLoop = allOnLoop && std::this_thread::get_id() == loopThread;
            });
        }
    });
    // Joining first means all 50 tasks are queued before any of them runs.
    poster.join();
    ASSERT_TRUE(IterateMainLoopUntil([&] { return order.size() == 50; }, 5000));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnLoop);
}

TEST(MainLoopTest, TasksOfAPosterThatIsGoneAreDropped) {
    std::vector<std::string> ran;
    OwnedTaskPoster staying;
    {
        // leaving posts before staying and is destroyed before the loop runs, so its task must be
        // skipped.
        OwnedTaskPoster leaving;
        leaving.Post([&] { ran.push_back("leaving"); });
        staying.Post([&] { ran.push_back("staying"); });
    }
    ASSERT_TRUE(IterateMainLoopUntil([&] { return !ran.empty(); }, 5000));
    // Tasks run in order, so the dropped one had its turn before the other.
    EXPECT_EQ(ran, std::vector<std::string>{"staying"});
}

TEST(MainLoopTest, RepeatingTimerTicksUntilRemovedEvenFromItsOwnTick) {
    int ticks = 0;
    unsigned id = 0;
    // The timer ticks only while the loop is iterated, which starts below, so id is assigned
    // before the first tick can read it.
    id = AddRepeatingTimer(5, [&] {
        if (++ticks == 3) {
            EXPECT_TRUE(RemoveTimer(id));
        }
    });
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(IterateMainLoopUntil([&] { return ticks == 3; }, 5000));
    // A further short wait must see no fourth tick.
    EXPECT_FALSE(IterateMainLoopUntil([&] { return ticks > 3; }, 100));
    // An id already removed returns false, and 0 is never a live id.
    EXPECT_FALSE(RemoveTimer(id));
    EXPECT_FALSE(RemoveTimer(0));
}

TEST(MainLoopTest, QuitEndsRunAndAQuitBeforeRunIsKept) {
    MainLoop early;
    early.Quit();
    // Returns at once because the earlier Quit is kept.
    early.Run();  // returns at once

    MainLoop loop;
    bool ran = false;
    // Posted before Run, so Run dispatches the task, and the task's Quit ends the loop.
    PostToMainLoop([&] {
        ran = true;
        loop.Quit();
    });
    loop.Run();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vesker::platform
