/*
 * Checks the plain-text form of the field report produced by `ReportText`: a heading with the day
 * span, then one row per release in the report's order, or a sentence saying why there are no
 * rows. Field texts are not HTML-escaped here, but control characters in them are replaced.
 */
#include "service/report_text.h"

#include <gtest/gtest.h>

#include "service/field_report_fixture.h"

namespace vesker::service {
namespace {

TEST(ReportText, OneRowPerReleaseInAlignedColumnsWithFailuresByReason) {
    FieldReport report = test::SmallFieldReport();
    report.releases[0].version = "3.3.0.0-rc1";
    report.releases.push_back({"3.0.9", 1234, 0, 0, {}});
    EXPECT_EQ(ReportText(report),
              "Field report, 2026-11-29 to 2026-12-02 (UTC)\n"
              "version      checked (due)  offered  installed  failed\n"
              "3.3.0.0-rc1              2        1          0  2 (<b onclick=x>post</b> 2)\n"
              "3.2.0.0                 10        6          4  4 (download 3, install 1)\n"
              "3.0.9                 1234        0          0  0\n");
}

TEST(ReportText, ControlCharactersFromTheFieldAreShownAsQuestionMarks) {
    FieldReport report = test::SmallFieldReport();
    report.releases = {{"3.2\x1b[2J", 1, 1, 0, {{"post\r\nforged line", 1}}}};
    const std::string text = ReportText(report);
    EXPECT_NE(text.find("3.2?[2J"), std::string::npos) << text;
    EXPECT_NE(text.find("1 (post??forged line 1)"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// Two different sentences: with days but no releases, clients checked but nothing was due. Once
// the days are cleared too, nothing came back at all.
TEST(ReportText, AReportWithoutReleasesSaysWhy) {
    FieldReport report = test::SmallFieldReport();
    report.releases.clear();
    EXPECT_EQ(ReportText(report), "Field report, 2026-11-29 to 2026-12-02 (UTC)\n"
                                  "Clients checked, but no release was due for any of them.\n");
    report.days.clear();
    EXPECT_EQ(ReportText(report), "Field report, 2026-11-29 to 2026-12-02 (UTC)\n"
                                  "Nothing came back from the field in these days: no checks, no outcomes.\n");
}

}  // namespace
}  // namespace vesker::service
