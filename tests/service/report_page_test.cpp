/*
 * Checks the HTML report page built from a field report and a catalogue, reading the page as plain
 * text with the `Count` and `Plot` helpers and with `LegendTexts` below. Each test builds the page
 * with `ReportPage`, cuts out one svg plot by its id, and counts or finds exact markup in it. The
 * expected path coordinates and labels come from the small fixture report and catalogue. The last
 * test covers the day ranges from `report_days.h` that the report spans.
 */
#include "service/report_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/field_report_fixture.h"
#include "service/report_days.h"
#include "service/report_page_reading.h"

namespace vesker::service {
namespace {

using test::Count;
using test::Plot;

// Collects the legend labels of one plot in page order. For each `legend-text` mark it takes the
// text from the next '>' up to "</text>", so labels come back escaped, as the page holds them.
std::vector<std::string> LegendTexts(const std::string& plot) {
    std::vector<std::string> texts;
    const std::string mark = "class=\"legend-text\"";
    // Searching again from `at + 1` moves past the current mark, so each mark is read once.
    for (std::size_t at = plot.find(mark); at != std::string::npos; at = plot.find(mark, at + 1)) {
        const std::size_t start = plot.find('>', at) + 1;
        texts.push_back(plot.substr(start, plot.find("</text>", start) - start));
    }
    return texts;
}

TEST(ReportPage, TextsFromTheFieldAndTheCatalogueAreEscapedEverywhere) {
    const std::string page = ReportPage(test::SmallFieldReport(), test::SmallCatalogue());
    // The hostile texts in the fixture open with these tags, so finding one unescaped anywhere
    // means some output path skipped escaping.
    for (const char* raw : {"<script", "<b ", "<img"}) EXPECT_EQ(page.find(raw), std::string::npos) << raw;
    EXPECT_GE(Count(page, "&lt;script&gt;alert(1)&lt;/script&gt;"), 4u);  // tables, plots, legend, x labels
    EXPECT_NE(page.find("&lt;b onclick=x&gt;post&lt;/b&gt;"), std::string::npos);
    // The escaped `<img>` text has to show up inside the halted message, escaped there as well.
    EXPECT_NE(page.find("halted since 2026-12-02T08:00:00Z: &lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
    // The double quote has to become &quot; as well, or the text could end an attribute value.
    EXPECT_NE(page.find("stable, &quot;&gt;&lt;script&gt;alert(3)&lt;/script&gt;"), std::string::npos);
}

// The page may load nothing from outside. An empty `Catalogue` is enough here because only the
// page's own markup is checked.
TEST(ReportPage, StandsAloneWithoutScriptsOrOutsideAssets) {
    std::string page = ReportPage(test::SmallFieldReport(), Catalogue{});
    // `rfind` from position 0 matches only at the very start, so the page has to open with the
    // doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    const std::string svgNamespace = "xmlns=\"http://www.w3.org/2000/svg\"";
    EXPECT_EQ(Count(page, svgNamespace), 4u);  // adoption, two rollouts, failures
    // Each svg's namespace attribute holds an http: address that is never fetched. All four are
    // erased first so the "http:" check below can only catch real outside references. After each
    // erase the search starts again from the front.
    for (std::size_t at = page.find(svgNamespace); at != std::string::npos; at = page.find(svgNamespace)) page.erase(at, svgNamespace.size());
    for (const char* outside : {"<script", "http:", "https:", "src=", "href=", "url(", "@import", "<link", "<iframe", "<object"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

// Shows how each plot is drawn. The expected path data follows the plot's scale: the four days sit
// 186.7 apart from x 64.0 to 624.0, and y is 260.0 at 0 % with 2.2 pixels per percent. So 5 %
// gives 249.0, 25 % gives 205.0 and 50 % gives 150.0.
TEST(ReportPage, EachPlotDrawsItsSeriesWithALegend) {
    const std::string page = ReportPage(test::SmallFieldReport(), test::SmallCatalogue());

    const std::string adoption = Plot(page, "adoption");
    EXPECT_EQ(Count(adoption, "<path class=\"line\""), 3u);
    EXPECT_EQ(LegendTexts(adoption), (std::vector<std::string>{"&lt;script&gt;alert(1)&lt;/script&gt;", "3.2.0.0", "3.1.0.0"}));
    // There is one x tick per day and five y ticks (0, 2.5, 5, 7.5, 10) for a largest value of 10.
    EXPECT_EQ(Count(adoption, "<text class=\"tick\""), 4u + 5u);  // four days; 0 to 10 by 2.5
    EXPECT_NE(adoption.find(">11-29</text>"), std::string::npos);
    EXPECT_NE(adoption.find(">clients that checked</text>"), std::string::npos);

    // In the report's order: the hostile release first. Its rollout (5 %) is known on one day only: a dot.
    const std::string hostileRollout = Plot(page, "rollout-1");
    EXPECT_NE(hostileRollout.find("&lt;script&gt;alert(1)&lt;/script&gt;: rollout and installed share"), std::string::npos);
    // With a single known point the path is a move followed by a zero-length line ("l0 0"), so the
    // value still shows up as a dot.
    EXPECT_NE(hostileRollout.find("data-series=\"rollout\" d=\"M437.3 249.0 l0 0\""), std::string::npos) << hostileRollout;
    const std::string rollout = Plot(page, "rollout-2");
    EXPECT_EQ(Count(rollout, "<path class=\"line\""), 2u);
    EXPECT_EQ(LegendTexts(rollout), (std::vector<std::string>{"rollout", "installed share"}));
    EXPECT_NE(rollout.find(">100%</text>"), std::string::npos);
    // 10 %, 25 %, 50 % on the last three days; nothing on the first (not yet a candidate).
    EXPECT_NE(rollout.find("data-series=\"rollout\" d=\"M250.7 238.0L437.3 205.0L624.0 150.0\""), std::string::npos) << rollout;
    // Installed share at 0, 10, 20 and 40 % gives y values 260.0, 238.0, 216.0 and 172.0.
    EXPECT_NE(rollout.find("data-series=\"installed share\" d=\"M64.0 260.0L250.7 238.0L437.3 216.0L624.0 172.0\""),
              std::string::npos) << rollout;

    const std::string failures = Plot(page, "failures");
    // Three bars in all, and only one of them for download failures.
    EXPECT_EQ(Count(failures, "<rect class=\"bar\""), 3u);
    EXPECT_EQ(Count(failures, "<rect class=\"bar\" data-series=\"download\""), 1u);
    EXPECT_EQ(LegendTexts(failures), (std::vector<std::string>{"&lt;b onclick=x&gt;post&lt;/b&gt;", "download", "install"}));
}

// Eleven versions on one day, where version 1.v has v as its count. The eight largest (1.11 down
// to 1.4) keep their own lines in falling order. 1.1 to 1.3 merge into a ninth line, "other
// versions".
TEST(ReportPage, VersionsBeyondTheEighthMostUsedShareOneLine) {
    FieldReport report = test::SmallFieldReport();
    report.days.clear();
    // The third value, v, is what ranks the versions. The other values are equal for all eleven.
    for (int v = 1; v <= 11; ++v) report.days.push_back({"2026-12-01", "1." + std::to_string(v), static_cast<std::uint64_t>(v), 0, -1});
    const std::string adoption = Plot(ReportPage(report, Catalogue{}), "adoption");
    EXPECT_EQ(Count(adoption, "<path class=\"line\""), 9u);
    const std::vector<std::string> legend = LegendTexts(adoption);
    ASSERT_EQ(legend.size(), 9u);
    EXPECT_EQ(legend.front(), "1.11");
    EXPECT_EQ(legend[7], "1.4");
    EXPECT_EQ(legend.back(), "other versions");
    EXPECT_NE(adoption.find("<title>other versions</title>"), std::string::npos);
}

// Adds nine reasons with 1 to 9 failures each to the second release, plus twelve releases known
// only from one download failure each. Checks that the failures plot caps both the releases and
// the reasons it shows.
TEST(ReportPage, ManyFailureReasonsAndReleasesKnownOnlyFromOutcomesDoNotFloodThePlots) {
    FieldReport report = test::SmallFieldReport();
    for (int r = 1; r <= 9; ++r) report.releases[1].failedByReason["stage" + std::to_string(r)] = static_cast<std::uint64_t>(r);
    for (int v = 1; v <= 12; ++v) report.releases.push_back({"9.0." + std::to_string(v), 0, 0, 0, {{"download", 1}}});
    const std::string page = ReportPage(report, test::SmallCatalogue());

    const std::string failures = Plot(page, "failures");
    // Ten releases: 3.2.0.0 and the hostile one failed most, then the first eight others.
    EXPECT_EQ(Count(failures, "text-anchor=\"middle\">9.0."), 8u);
    // 9.0.8 is the eighth of the outcome-only releases, so it is the last one shown. 9.0.9 is left
    // out.
    EXPECT_NE(failures.find(">9.0.8</text>"), std::string::npos);
    EXPECT_EQ(failures.find(">9.0.9</text>"), std::string::npos);
    // The six reasons with the most failures in all (download 3 + 8), by name, then the others.
    EXPECT_EQ(LegendTexts(failures), (std::vector<std::string>{"download", "stage5", "stage6", "stage7", "stage8", "stage9",
                                                                "other reasons"}));
    // 3.2.0.0's other reasons: install 1, stage1 to stage4 (10); the hostile one's 2.
    EXPECT_NE(failures.find("<title>other reasons: 11</title>"), std::string::npos) << failures;
    // For the hostile release, its only reason (2 failures) falls outside the top six, so it goes
    // into its "other reasons" bar.
    EXPECT_NE(failures.find("<title>other reasons: 2</title>"), std::string::npos) << failures;

    // The releases known from outcomes alone have no rollout plot: the hostile one, 3.2.0.0 only.
    EXPECT_NE(Plot(page, "rollout-2"), "");
    // The 9.0.x releases are known only from outcomes, so no third rollout plot is drawn.
    EXPECT_EQ(Plot(page, "rollout-3"), "");
}

// Only the day span is set, so there are no days and no releases. No plot may be drawn, but the
// catalogue table or its empty message still shows.
TEST(ReportPage, AnEmptyReportSaysSoAndStillShowsTheCatalogue) {
    FieldReport report;
    report.firstDay = "2026-11-29";
    report.lastDay = "2026-12-02";
    const std::string page = ReportPage(report, test::SmallCatalogue());
    EXPECT_NE(page.find("<p class=\"empty\" id=\"empty-report\">Nothing came back from the field"), std::string::npos);
    EXPECT_EQ(page.find("<svg"), std::string::npos);
    EXPECT_NE(page.find("<table id=\"catalogue\">"), std::string::npos);
    EXPECT_NE(ReportPage(report, Catalogue{}).find("The catalogue holds no release."), std::string::npos);
}

// `DaysFromTo` lists every day from first to last inclusive, crossing month ends and 29 February
// in a leap year. It gives an empty list for a reversed range, a day the calendar lacks
// (2025-02-29), an unpadded month, a non-digit, an empty text or a sign.
TEST(ReportDays, DaysFromToAcrossMonthsAndLeapYearsAndRefusesWhatIsNoDay) {
    EXPECT_EQ(DaysFromTo("2024-02-28", "2024-03-01"), (std::vector<std::string>{"2024-02-28", "2024-02-29", "2024-03-01"}));
    EXPECT_EQ(DaysFromTo("2026-12-31", "2027-01-01"), (std::vector<std::string>{"2026-12-31", "2027-01-01"}));
    EXPECT_EQ(DaysFromTo("2026-12-01", "2026-12-01"), (std::vector<std::string>{"2026-12-01"}));
    // With a third argument of 3, a range a year long gives back only three days.
    EXPECT_EQ(DaysFromTo("2026-01-01", "2026-12-31", 3).size(), 3u);
    for (const auto& [first, last] : std::vector<std::pair<std::string, std::string>>{
             {"2026-12-02", "2026-12-01"}, {"2025-02-29", "2025-03-01"}, {"2026-1-01", "2026-12-01"},
             {"2026-12-01", "2026-12-0x"}, {"", "2026-12-01"}, {"+026-12-01", "2026-12-01"}})
        EXPECT_TRUE(DaysFromTo(first, last).empty()) << first << " " << last;
    // A 30-day range ending today has to give exactly 30 days back through `DaysFromTo`.
    const DayRange month = DaysEndingToday(30);
    EXPECT_EQ(DaysFromTo(month.first, month.last).size(), 30u);
}

}  // namespace
}  // namespace vesker::service
