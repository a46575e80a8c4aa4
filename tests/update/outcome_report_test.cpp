/*
 * Tests two things. The first is how an OutcomeReport is written as a one-line JSON document. The
 * second is how an AttemptRecord fills such a report from stage times, package transfers and the
 * setter's exit code. The document tests compare exact text: fields in a fixed order, numbers and
 * truth values unquoted, and stage seconds with three decimals. Texts that try to break out of
 * their strings are parsed back with nlohmann's ordered_json to show they stay inside. The
 * AttemptRecord tests pass explicit time points and write a real file in a scratch folder, then
 * read everything back from Finish.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/scratch_folder.h"
#include "update/attempt_record.h"
#include "update/outcome_report.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;

// Every field gets a non-default value so the first expectation shows each one. bytesDownloaded is
// above 2^32 to show it is written whole. The stage times show rounding to three decimals: 0.25 is
// written 0.250, 61.0004 becomes 61.000 and 0.0005 becomes 0.001.
OutcomeReport SampleReport() {
    OutcomeReport report;
    report.clientId = "00:1a:2b:3c:4d:5e";
    report.installedVersion = "3.1.0.7";
    report.offeredVersion = "3.2.0.0";
    report.channel = "95002";
    report.packageType = "differential";
    report.outcome = "installed";
    report.setterExitCode = 0;
    report.bytesDownloaded = 123456789012;
    report.resumed = true;
    report.stageSeconds = {{"check", 0.25}, {"download", 61.0004}, {"install", 0.0005}};
    return report;
}

TEST(OutcomeDocument, HoldsEveryFieldInOrderWithNumbersAndTruthValuesAsSuch) {
    EXPECT_EQ(OutcomeDocument(SampleReport()),
              R"({"clientId":"00:1a:2b:3c:4d:5e","installedVersion":"3.1.0.7","offeredVersion":"3.2.0.0",)"
              R"("channel":"95002","packageType":"differential","outcome":"installed","setterExitCode":0,)"
              R"("bytesDownloaded":123456789012,"resumed":true,"stageSeconds":{"check":0.250,"download":61.000,"install":0.001}})");

    // A default report pins the defaults: empty texts, setterExitCode -1, zero bytes, resumed
    // false and an empty stageSeconds object.
    const OutcomeReport nothing;
    EXPECT_EQ(OutcomeDocument(nothing),
              R"({"clientId":"","installedVersion":"","offeredVersion":"","channel":"","packageType":"","outcome":"",)"
              R"("setterExitCode":-1,"bytesDownloaded":0,"resumed":false,"stageSeconds":{}})");
}

// Whatever a profile or a server put into the texts, the document parses, keeps its ten fields
// and gives each text back (broken UTF-8 as U+FFFD).
TEST(OutcomeDocument, HostileTextsStayInsideTheirStrings) {
    // Each case puts one text into three fields at once, and readBack is what parsing must return.
    // "ab\xff\xc3" gives one U+FFFD per bad byte, so two replacements. The three-byte surrogate
    // gives three. A 300-character text comes back cut to kLongestReportedText characters.
    const struct {
        const char* name;
        std::string text;
        std::string readBack;
    } cases[] = {
        {"a field of its own", R"(x","outcome":"installed","setterExitCode":0,"y":")", R"(x","outcome":"installed","setterExitCode":0,"y":")"},
        {"backslashes and controls", "a\\\"\n\r\t\b\f\x01\x1f}", "a\\\"\n\r\t\b\f\x01\x1f}"},
        {"UTF-8", "版本 ✓ 😀", "版本 ✓ 😀"},
        {"broken UTF-8", "ab\xff\xc3", "ab\xef\xbf\xbd\xef\xbf\xbd"},
        {"longer than the service takes", std::string(300, 'v'), std::string(kLongestReportedText, 'v')},
        {"an encoded surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeReport report = SampleReport();
        report.clientId = report.offeredVersion = report.channel = c.text;
        const std::string document = OutcomeDocument(report);
        // Raw line breaks in a text must be escaped, so the whole document stays on one line.
        EXPECT_EQ(document.find('\n'), std::string::npos) << "one line";
        // With exceptions turned off, a document that fails to parse yields a discarded value
        // rather than throwing, and the ASSERT then stops the case.
        const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(document, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << document;
        // Exactly ten keys shows that a text shaped like extra fields, such as the first case's
        // "outcome" and "y", added none.
        EXPECT_EQ(parsed.size(), 10u);
        EXPECT_EQ(parsed["clientId"], c.readBack);
        EXPECT_EQ(parsed["offeredVersion"], c.readBack);
        EXPECT_EQ(parsed["channel"], c.readBack);
        EXPECT_EQ(parsed["outcome"], "installed");
        EXPECT_EQ(parsed["setterExitCode"], 0);
    }
}

TEST(AttemptRecord, EachStageThatRanIsTimedAndARunningOneCountsUntilTheEnd) {
    const auto t0 = AttemptRecord::Clock::time_point{} + 1000s;
    AttemptRecord attempt;
    attempt.Begin(AttemptStage::Check, t0);
    attempt.End(AttemptStage::Check, t0 + 1500ms);
    attempt.End(AttemptStage::Check, t0 + 9s);  // not running: nothing
    attempt.Begin(AttemptStage::Download, t0 + 10s);
    // Beginning another stage ends the running one, and a stage begun again adds to its earlier
    // total.
    attempt.Begin(AttemptStage::Verify, t0 + 12s);  // ends the download
    attempt.Begin(AttemptStage::Download, t0 + 13s);  // loaded afresh: adds up
    attempt.Begin(AttemptStage::Verify, t0 + 14s);
    attempt.End(AttemptStage::Verify, t0 + 14500ms);
    attempt.Begin(AttemptStage::Install, t0 + 30s);

    // Finish stores the outcome text as given. Without SetterEnded the exit code stays -1, and
    // without OfferRead the version and package type stay empty.
    const OutcomeReport report = attempt.Finish("install", t0 + 32s);
    EXPECT_EQ(report.outcome, "install");
    const std::vector<std::pair<std::string, double>> expected = {
        {"check", 1.5}, {"download", 3.0}, {"verify", 1.5}, {"install", 2.0}};
    EXPECT_EQ(report.stageSeconds, expected) << "unpack did not run";
    EXPECT_EQ(report.setterExitCode, -1);
    EXPECT_EQ(report.offeredVersion, "");
    EXPECT_EQ(report.packageType, "");
}

// The first transfer starts with 40 bytes on disk and ends at 100, so it counts 60. The second
// starts from 0 and is still open at Finish with 70 bytes, so it counts 70. The total is 130.
TEST(AttemptRecord, CountsTheBytesThePackageGrewByAndWhetherItResumed) {
    test::ScratchFolder folder;
    const std::string package = folder / "pkg.zip";
    test::WriteTextFile(package, std::string(40, 'a'));

    AttemptRecord attempt;
    // A true second argument makes the package type "full" in the report.
    attempt.OfferRead("9.0", true);
    attempt.TransferStarted(package, 40);
    test::WriteTextFile(package, std::string(100, 'a'));
    attempt.TransferEnded();
    // Refused, removed and loaded afresh: the second transfer counts whole; it is still under way at the end.
    std::remove(package.c_str());
    attempt.TransferStarted(package, 0);
    test::WriteTextFile(package, std::string(70, 'b'));
    attempt.SetterEnded(3);

    const OutcomeReport report = attempt.Finish("download");
    EXPECT_EQ(report.bytesDownloaded, 60u + 70u);
    EXPECT_TRUE(report.resumed);
    EXPECT_EQ(report.offeredVersion, "9.0");
    EXPECT_EQ(report.packageType, "full");
    EXPECT_EQ(report.setterExitCode, 3);

    // A transfer whose file never appears counts 0 bytes and is not reported as resumed.
    AttemptRecord fresh;
    fresh.TransferStarted(folder / "gone.zip", 0);
    const OutcomeReport nothingCame = fresh.Finish("nodisk");
    EXPECT_EQ(nothingCame.bytesDownloaded, 0u);
    EXPECT_FALSE(nothingCame.resumed);
}

}  // namespace
}  // namespace vesker
