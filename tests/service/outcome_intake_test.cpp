// What the service takes from the field: outcome documents as updaters post them, and the rule
// a release halts itself by.
#include <gtest/gtest.h>

#include <string>

#include "service/outcome_document.h"
#include "service/self_halt.h"

namespace vesker::service {
namespace {

// A complete outcome document; more is spliced into stageSeconds after the download entry, before
// both closing braces, so callers can add stages.
std::string Document(const std::string& outcome, const std::string& more = "") {
    return R"({"clientId":"a1","installedVersion":"3.1.0.7","offeredVersion":"3.2.0.0","channel":"stable",)"
           R"("packageType":"full","outcome":")" + outcome + R"(","setterExitCode":-1,"bytesDownloaded":4096,)"
           R"("resumed":true,"stageSeconds":{"check":0.25,"download":12)" + more + "}}";
}

TEST(OutcomeDocument, AnOutcomeIsReadWhole) {
    std::string error;
    const std::optional<ReportedOutcome> read = ReadOutcomeDocument(Document("download"), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->clientId, "a1");
    EXPECT_EQ(read->row.offeredVersion, "3.2.0.0");
    EXPECT_EQ(read->row.outcome, "download");
    // download is a stage name used here as the outcome word, and it reads as a failure.
    EXPECT_TRUE(read->row.Failed());
    EXPECT_EQ(read->row.setterExitCode, -1);
    EXPECT_EQ(read->row.bytesDownloaded, 4096u);
    EXPECT_TRUE(read->row.resumed);
    EXPECT_EQ(read->row.stageSeconds, (std::map<std::string, double>{{"check", 0.25}, {"download", 12}}));

    // Cuts "a1" out, leaving clientId an empty string, which must still be read.
    const std::string withoutId = Document("installed").replace(Document("installed").find("a1"), 2, "");
    ASSERT_TRUE(ReadOutcomeDocument(withoutId, error)) << "a machine without a network adapter has no id: " << error;
}

TEST(OutcomeDocument, WhatIsNoOutcomeIsRefusedWithItsReason) {
    std::string tooManyStages;
    // Sixteen extra stages named sa to sp, eighteen in all with check and download.
    for (int i = 0; i < 16; ++i) tooManyStages += ",\"s" + std::string(1, static_cast<char>('a' + i)) + "\":1";
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"not JSON", "{\"clientId\":"},
        {"not an object", "[1,2]"},
        {"a field missing", R"({"clientId":"a1"})"},
        {"a field of another type", Document("installed").replace(Document("installed").find("true"), 4, "\"yes\"")},
        {"an outcome that is no plain word", Document("<script>")},
        {"a stage that is no plain word", Document("installed", ",\"Down Load\":1")},
        {"a negative time", Document("installed", ",\"unpack\":-1")},
        {"too many stages", Document("installed", tooManyStages)},
        {"negative bytes", Document("installed").replace(Document("installed").find("4096"), 4, "-4096")},
        {"a long text", Document("installed").replace(Document("installed").find("stable"), 6, std::string(300, 'x'))},
        {"invalid UTF-8", Document("installed").replace(Document("installed").find("stable"), 6, "st\xff\xfe")},
        {"larger than 64 KiB", Document("installed", ",\"pad\":" + std::string(70 * 1024, '1'))},
    };
    // Every case must be refused, each with a non-empty reason.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadOutcomeDocument(c.body, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(SelfHalt, TheRuleIsReadAndReachedAsWritten) {
    // A rule reads as rate%/minimum; a missing part, a zero or above-100 rate, a zero minimum, a
    // negative rate or trailing text is refused.
    EXPECT_FALSE(ReadHaltRule("5"));
    EXPECT_FALSE(ReadHaltRule("5%"));
    EXPECT_FALSE(ReadHaltRule("0%/50"));
    EXPECT_FALSE(ReadHaltRule("101%/50"));
    EXPECT_FALSE(ReadHaltRule("5%/0"));
    EXPECT_FALSE(ReadHaltRule("-5%/50"));
    EXPECT_FALSE(ReadHaltRule("5%/50x"));
    const std::optional<HaltRule> rule = ReadHaltRule("2.5%/40");
    ASSERT_TRUE(rule);
    const struct {
        std::uint64_t total, failed;
        bool halts;
    } tallies[] = {{39, 39, false}, {40, 0, false}, {40, 1, true}, {400, 9, false}, {400, 10, true}};
    // Under 2.5% of at least 40: 39 failures of 39 do not halt, being under the minimum; 1 of 40
    // is exactly 2.5% and halts, so reaching the limit is enough; 9 of 400 is 2.25% and does not
    // halt.
    for (const auto& t : tallies)
        EXPECT_EQ(SelfHaltReason({t.total, t.failed}, *rule).has_value(), t.halts) << t.failed << " of " << t.total;
    EXPECT_EQ(*SelfHaltReason({40, 1}, *rule), "halted by the service: 1 of 40 updates failed (2.5%, the limit is 2.5% of at least 40)");
}

}  // namespace
}  // namespace vesker::service
