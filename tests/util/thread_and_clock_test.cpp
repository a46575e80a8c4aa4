/*
 * Checks that StartThread runs its routine on a thread other than the caller's, and that FormatNow
 * gives the current local time as year-month-day hours:minutes:seconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <future>
#include <regex>
#include <thread>

#include "util/clock_text.h"
#include "util/thread_start.h"

namespace vesker {
namespace {

TEST(StartThreadTest, RunsTheRoutineOnAnotherThread) {
    std::promise<std::thread::id> ran;
    std::future<std::thread::id> result = ran.get_future();
    ASSERT_TRUE(StartThread([&ran] { ran.set_value(std::this_thread::get_id()); }));
    // The ten-second limit keeps a routine that never runs from hanging the test.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(result.get(), std::this_thread::get_id());
}

TEST(FormatNowTest, IsTheLocalTimeInTheProfileFormat) {
    std::time_t before = std::time(nullptr);
    std::string text = FormatNow();
    std::time_t after = std::time(nullptr);
    ASSERT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << text;

    std::tm parsed{};
    ASSERT_NE(strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &parsed), nullptr);
    // A tm_isdst of -1 lets mktime work out daylight saving itself, so the stamp matches the local
    // time that was printed.
    parsed.tm_isdst = -1;
    std::time_t stamp = std::mktime(&parsed);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
}

}  // namespace
}  // namespace vesker
