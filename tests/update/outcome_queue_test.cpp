/*
 * Tests OutcomeQueue, a file holding one JSON report per line. Add appends and drops the oldest
 * past twenty, Remove takes out one copy of each sent report and deletes the file once empty, and
 * Reports reads the queue. Documents that are not one valid report line are refused, and a file
 * the queue could not have written is moved to a .bad copy before starting from empty. Adds from
 * several processes at once must all survive.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "support/scratch_folder.h"
#include "update/outcome_queue.h"

namespace vesker {
namespace {

// A one-line JSON report whose n makes each one distinct.
std::string Report(int number) { return R"({"outcome":"download","n":)" + std::to_string(number) + "}"; }

std::vector<std::string> Reports(int first, int last) {
    std::vector<std::string> reports;
    for (int number = first; number <= last; ++number) reports.push_back(Report(number));
    return reports;
}

class OutcomeQueueTest : public ::testing::Test {
protected:
    // Everything in the folder but the lock file.
    std::set<std::string> FolderNames() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
            if (entry.path().extension() != ".lock") names.insert(entry.path().filename());
        return names;
    }

    test::ScratchFolder folder_;
    const std::string path_ = folder_ / "outcome-reports";
    OutcomeQueue queue_{path_};
};

// Twenty-five adds leave the newest twenty, 6 to 25, each on its own line ending in a newline.
TEST_F(OutcomeQueueTest, KeepsTheNewestTwentyOneALineWrittenWhole) {
    for (const std::string& report : Reports(1, 25)) ASSERT_TRUE(queue_.Add(report));

    EXPECT_EQ(queue_.Reports(), Reports(6, 25)) << "the five oldest were dropped";
    std::string expected;
    for (const std::string& report : Reports(6, 25)) expected += report + "\n";
    EXPECT_EQ(test::ReadTextFile(path_), expected);
    EXPECT_EQ(FolderNames(), std::set<std::string>{"outcome-reports"}) << "no temporary file is left";
}

// Report(1) is queued twice and one Remove takes out only its first copy, leaving the later one
// after Report(2); Report(9), never queued, is ignored.
TEST_F(OutcomeQueueTest, RemovesOneCopyOfEachSentReportAndNoFileStaysWhenNoneWaits) {
    for (const std::string& report : {Report(1), Report(2), Report(1), Report(3)}) ASSERT_TRUE(queue_.Add(report));

    ASSERT_TRUE(queue_.Remove({Report(1), Report(3), Report(9)}));
    EXPECT_EQ(queue_.Reports(), (std::vector<std::string>{Report(2), Report(1)}));

    ASSERT_TRUE(queue_.Remove({Report(2), Report(1)}));
    EXPECT_TRUE(queue_.Reports().empty());
    EXPECT_TRUE(FolderNames().empty());
}

// Refused: empty text, two lines, non-JSON, a control character, an invalid UTF-8 byte, and a
// report longer than kLongestKeptReport; none creates a file.
TEST_F(OutcomeQueueTest, WhatNoReportIsIsNotKept) {
    const std::string refused[] = {"", "{\"a\":\"b\"}\n{\"c\":1}", "not json", "{\"a\":\"\x01\"}", "{\"a\":\"\xff\"}",
                                   "{\"a\":\"" + std::string(kLongestKeptReport, 'x') + "\"}"};
    for (const std::string& document : refused) EXPECT_FALSE(queue_.Add(document)) << document.substr(0, 40);
    EXPECT_TRUE(FolderNames().empty());
}

// A queue file that was not written by a queue (damaged, edited, cut short) is kept aside as it
// was, and the queue goes on from empty.
TEST_F(OutcomeQueueTest, ABrokenFileIsSetAsideWholeAndTheQueueStartsAgain) {
    // Twenty-one lines exceed the twenty the queue keeps, so such a file cannot have been written
    // by it.
    std::string tooMany;
    for (const std::string& report : Reports(1, 21)) tooMany += report + "\n";
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"binary", std::string("\0\xff\x80{}\n", 6)},
        {"a line that is no report", Report(1) + "\nhello\n"},
        {"cut short", Report(1) + "\n" + Report(2).substr(0, 5)},
        {"more than are kept", tooMany},
        {"far too long", std::string(2 * 1024 * 1024, '{')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteTextFile(path_, c.content);
        // Reading a broken file returns nothing and moves it aside whole; the .bad copy is
        // replaced on each case, and removing the queue file makes the next case start without
        // one.
        EXPECT_TRUE(queue_.Reports().empty());
        EXPECT_EQ(test::ReadTextFile(path_ + ".bad"), c.content);
        ASSERT_TRUE(queue_.Add(Report(7)));
        EXPECT_EQ(queue_.Reports(), std::vector<std::string>{Report(7)});
        std::filesystem::remove(path_);
    }
}

// Runs that add at once, each a process of its own, lose none of each other's reports.
TEST_F(OutcomeQueueTest, ProcessesAddingAtOnceLoseNothing) {
    constexpr int kProcesses = 4;
    constexpr int kEach = 5;
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            bool allKept = true;
            // Add is called before the && so every add runs even after one fails.
            for (int number = 0; number < kEach; ++number) allKept = queue_.Add(Report(process * 100 + number)) && allKept;
            _exit(allKept ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::vector<std::string> kept = queue_.Reports();
    std::vector<std::string> expected;
    for (int process = 0; process < kProcesses; ++process)
        for (int number = 0; number < kEach; ++number) expected.push_back(Report(process * 100 + number));
    std::sort(kept.begin(), kept.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
}

}  // namespace
}  // namespace vesker
