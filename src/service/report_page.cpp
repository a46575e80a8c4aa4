/*
 * Builds the vendor's HTML field report from a FieldReport and the catalogue. ReportPage writes
 * the head and the catalogue table, then FieldSections adds the figures table and the plots. Every
 * plot shares the day axis from DaysOf, and rows are placed on that axis through IndexOf.
 * WithTheRestTogether caps the adoption plot and the failures plot so that many distinct versions
 * or reasons fold into one extra series. The SVG comes from LinePlotSvg and BarPlotSvg. Text cells
 * pass through HtmlEscaped.
 */
#include "service/report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>

#include "service/html_text.h"
#include "service/report_days.h"
#include "service/report_text.h"
#include "service/svg_plot.h"
#include "util/version_order.h"

namespace vesker::service {

namespace {

constexpr std::size_t kVersionsShownApart = 8;  // the rest of the adoption plot is one line
constexpr const char* kOtherVersions = "other versions";
constexpr std::size_t kReasonsShownApart = 6;  // the rest of the failures plot is one bar a release
constexpr const char* kOtherReasons = "other reasons";
constexpr std::size_t kFailedReleasesShown = 10;  // releases in the failures plot, those that failed most
constexpr const char* kStyle = R"(
body { font-family: system-ui, sans-serif; color: #212529; margin: 24px auto; max-width: 1100px; padding: 0 16px; }
h1 { font-size: 22px; } h2 { font-size: 18px; margin-top: 32px; border-bottom: 1px solid #dee2e6; }
table { border-collapse: collapse; margin: 8px 0; }
th, td { padding: 4px 12px; border-bottom: 1px solid #e9ecef; text-align: left; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
.halted { color: #c92a2a; font-weight: bold; }
.empty { font-size: 16px; color: #495057; }
svg.plot { display: block; margin: 12px 0; }
)";

// "%g" drops trailing zeros, so 12.5 shows as "12.5 %" and 100 as "100 %".
std::string Percent(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g %%", value);
    return text;
}

// The report's days; when its bounds do not read, the days its rows name.
std::vector<std::string> DaysOf(const FieldReport& report) {
    std::vector<std::string> days = DaysFromTo(report.firstDay, report.lastDay);
    if (!days.empty()) return days;
    std::set<std::string> named;
    for (const VersionDay& row : report.days) named.insert(row.day);
    // A std::set keeps the named days sorted and without duplicates, which IndexOf's binary search
    // needs.
    return {named.begin(), named.end()};
}

std::vector<std::string> XLabels(const std::vector<std::string>& days) {
    std::vector<std::string> labels;
    // A readable day loses its year ("2024-03-14" shows as "03-14") because the axis name carries
    // the range. A day that does not read is shown whole.
    for (const std::string& day : days) labels.push_back(ReadDay(day) ? day.substr(5) : day);
    return labels;
}

PlotFrame DayFrame(const std::string& id, const std::string& title, const std::vector<std::string>& days,
                   const std::string& yName) {
    PlotFrame frame;
    frame.id = id;
    frame.title = title;
    frame.xLabels = XLabels(days);
    frame.xName = days.empty() ? "day (UTC)" : "day (UTC, month-day), " + days.front() + " to " + days.back();
    frame.yName = yName;
    return frame;
}

// This is a binary search, so `days` must be in ascending order; zero-padded "YYYY-MM-DD" text
// sorts in date order. A day not in the list gives the place it would go, so callers also check
// for an exact match.
std::size_t IndexOf(const std::vector<std::string>& days, const std::string& day) {
    return static_cast<std::size_t>(std::lower_bound(days.begin(), days.end(), day) - days.begin());
}

// This assumes a non-empty values vector; it gives a series' best single day.
double Peak(const PlotSeries& series) { return *std::max_element(series.values.begin(), series.values.end()); }

double Total(const PlotSeries& series) { return std::accumulate(series.values.begin(), series.values.end(), 0.0); }

// The `apart` series that weigh the most, in their order, then one series named `restName` that
// sums the others (texts from the field may make very many series).
std::vector<PlotSeries> WithTheRestTogether(std::vector<PlotSeries> series, std::size_t apart, const char* restName,
                                            double (*weight)(const PlotSeries&)) {
    if (series.size() <= apart) return series;
    std::vector<std::size_t> order(series.size());
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps the earlier series first on equal weight. The second sort puts the
    // kept indices back in their input order.
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return weight(series[a]) > weight(series[b]); });
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(apart));
    // All series have as many values as the first, one per x position. The extra series adds up,
    // position by position, every series past the first `apart` by weight. For example, 12
    // versions with 8 apart give 9 lines.
    PlotSeries rest{restName, std::vector<double>(series.front().values.size(), 0.0), "#adb5bd", true};
    for (std::size_t i = apart; i < order.size(); ++i)
        for (std::size_t x = 0; x < rest.values.size(); ++x) rest.values[x] += series[order[i]].values[x];
    std::vector<PlotSeries> kept;
    for (std::size_t i = 0; i < apart; ++i) kept.push_back(std::move(series[order[i]]));
    kept.push_back(std::move(rest));
    return kept;
}

// Clients per version per day, newest version first; the versions with the most clients on their
// best day apart, and the rest together.
std::vector<PlotSeries> AdoptionSeries(const FieldReport& report, const std::vector<std::string>& days) {
    std::map<std::string, std::vector<double>> byVersion;
    for (const VersionDay& row : report.days) {
        // try_emplace creates a zeroed row of one slot per day the first time a version appears.
        std::vector<double>& values = byVersion.try_emplace(row.version, days.size(), 0.0).first->second;
        // Rows whose day is outside the axis are dropped. Rows that repeat a version and day add
        // up.
        if (const std::size_t at = IndexOf(days, row.day); at < days.size() && days[at] == row.day)
            values[at] += static_cast<double>(row.clients);
    }
    std::vector<PlotSeries> series;
    for (auto& [version, values] : byVersion) series.push_back({version, std::move(values), "", false});
    // IsNewerVersion as the order puts the newest version first in the legend; the stable sort
    // keeps the map's order among versions it does not rank apart.
    std::stable_sort(series.begin(), series.end(), [](const auto& a, const auto& b) { return IsNewerVersion(a.name, b.name); });
    return WithTheRestTogether(std::move(series), kVersionsShownApart, kOtherVersions, &Peak);
}

// A release's rollout (where it was a candidate) and its share of the clients that checked.
std::vector<PlotSeries> RolloutSeries(const FieldReport& report, const std::string& version,
                                      const std::vector<std::string>& days) {
    // Rollout starts as NaN on every day, so days without a rollout figure have no value. A
    // negative rolloutPercent in a row is treated as no figure.
    PlotSeries rollout{"rollout", std::vector<double>(days.size(), NAN), "#868e96", true};
    PlotSeries share{"installed share", std::vector<double>(days.size(), 0.0), "#1f6fb4", false};
    for (const VersionDay& row : report.days) {
        const std::size_t at = IndexOf(days, row.day);
        if (row.version != version || at >= days.size() || days[at] != row.day) continue;
        if (row.rolloutPercent >= 0) rollout.values[at] = row.rolloutPercent;
        // installedShare is a fraction, scaled here to match the 0 to 100 axis.
        share.values[at] = row.installedShare * 100;
    }
    return {rollout, share};
}

// The releases that failed, in the report's order; those that failed most when they are many.
std::vector<const ReleaseFigures*> FailedReleases(const FieldReport& report) {
    std::vector<const ReleaseFigures*> failed;
    for (const ReleaseFigures& figures : report.releases)
        if (FailedCount(figures) > 0) failed.push_back(&figures);
    if (failed.size() <= kFailedReleasesShown) return failed;
    std::vector<const ReleaseFigures*> most = failed;
    // Ties in failures keep the report's order, so the cut at kFailedReleasesShown is repeatable.
    std::stable_sort(most.begin(), most.end(), [](auto a, auto b) { return FailedCount(*a) > FailedCount(*b); });
    most.resize(kFailedReleasesShown);
    // This keeps the report's order while dropping the releases outside the top group.
    std::erase_if(failed, [&](auto figures) { return std::find(most.begin(), most.end(), figures) == most.end(); });
    return failed;
}

std::string FailuresPlot(const FieldReport& report) {
    PlotFrame frame;
    frame.id = "failures";
    frame.title = "Failed updates by reason, per release";
    frame.xName = "release";
    frame.yName = "failed outcomes";
    const std::vector<const ReleaseFigures*> releases = FailedReleases(report);
    std::map<std::string, std::vector<double>> byReason;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        frame.xLabels.push_back(releases[i]->version);
        for (const auto& [reason, count] : releases[i]->failedByReason)
            byReason.try_emplace(reason, releases.size(), 0.0).first->second[i] += static_cast<double>(count);
    }
    std::vector<PlotSeries> series;
    for (auto& [reason, values] : byReason) series.push_back({reason, std::move(values), "", false});
    // Reasons are weighed by their total over all shown releases.
    return BarPlotSvg(frame, WithTheRestTogether(std::move(series), kReasonsShownApart, kOtherReasons, &Total));
}

// Whether a release of the report has its rollout drawn: one of the catalogue's, or one that
// clients were due for (an outcome alone may name any version).
bool HasRollout(const ReleaseFigures& figures, const Catalogue& catalogue) {
    // A release counts if clients checked for it or were offered it, even when it has left the
    // catalogue. A version seen only in outcomes is drawn only while the catalogue still lists it.
    return figures.checked > 0 || figures.offered > 0 || catalogue.Find(figures.version) != nullptr;
}

std::string Cell(const std::string& text, const char* type = "td") {
    // `type` is written unescaped, so it must be a literal tag name such as "td" or "th".
    return std::string("<") + type + ">" + HtmlEscaped(text) + "</" + type + ">";
}

// Digits need no escaping.
std::string NumberCell(std::uint64_t value) { return "<td class=\"number\">" + std::to_string(value) + "</td>"; }

std::string FiguresTable(const FieldReport& report) {
    std::string html = "<table id=\"figures\"><tr>" + Cell("version", "th") + Cell("checked (due)", "th") + Cell("offered", "th") +
                       Cell("installed", "th") + Cell("failed", "th") + Cell("failed by reason", "th") + "</tr>\n";
    for (const ReleaseFigures& figures : report.releases)
        html += "<tr>" + Cell(figures.version) + NumberCell(figures.checked) + NumberCell(figures.offered) +
                NumberCell(figures.installed) + NumberCell(FailedCount(figures)) + Cell(FailureReasons(figures)) + "</tr>\n";
    return html + "</table>\n";
}

std::string CatalogueTable(const Catalogue& catalogue) {
    if (catalogue.releases.empty()) return "<p class=\"empty\">The catalogue holds no release.</p>\n";
    std::vector<const CatalogueRelease*> releases;
    for (const CatalogueRelease& release : catalogue.releases) releases.push_back(&release);
    // The catalogue table lists releases newest first, whatever their order in the catalogue file.
    std::stable_sort(releases.begin(), releases.end(), [](auto a, auto b) { return IsNewerVersion(a->version, b->version); });
    std::string html = "<table id=\"catalogue\"><tr>" + Cell("version", "th") + Cell("channels", "th") + Cell("rollout", "th") +
                       Cell("state", "th") + "</tr>\n";
    for (const CatalogueRelease* release : releases) {
        std::string channels;
        for (const std::string& channel : release->channels) channels += (channels.empty() ? "" : ", ") + channel;
        // The halt's time and reason are escaped together with the rest of the cell when it is
        // written.
        const std::string state = release->halt ? "halted since " + release->halt->since + ": " + release->halt->reason : "live";
        html += "<tr>" + Cell(release->version + (release->critical ? " (critical)" : "")) +
                Cell(channels.empty() ? "all" : channels) + Cell(Percent(release->rolloutPercent)) +
                (release->halt ? "<td class=\"halted\">" + HtmlEscaped(state) + "</td>" : Cell(state)) + "</tr>\n";
    }
    return html + "</table>\n";
}

std::string FieldSections(const FieldReport& report, const Catalogue& catalogue) {
    // An empty report replaces every later section with one line, so no plot is drawn over no
    // data.
    if (IsEmptyReport(report))
        return "<p class=\"empty\" id=\"empty-report\">Nothing came back from the field in these days: no checks, no "
               "outcomes.</p>\n";
    const std::vector<std::string> days = DaysOf(report);
    std::string html = "<h2>Releases in the field</h2>\n" + FiguresTable(report) + "<h2>Adoption</h2>\n" +
                       LinePlotSvg(DayFrame("adoption", "Clients per version", days, "clients that checked"),
                                   AdoptionSeries(report, days)) +
                       "<h2>Failures</h2>\n" + FailuresPlot(report) + "<h2>Rollout and installs</h2>\n";
    int drawn = 0;
    for (const ReleaseFigures& figures : report.releases) {
        if (!HasRollout(figures, catalogue)) continue;
        // The counter moves only for drawn releases, so the ids run rollout-1, rollout-2 and so on
        // without gaps.
        PlotFrame frame = DayFrame("rollout-" + std::to_string(++drawn), figures.version + ": rollout and installed share", days,
                                   "% of clients");
        // A fixed top of 100 keeps the rollout plots on the same scale as one another.
        frame.yTop = 100;
        frame.yUnit = "%";
        html += LinePlotSvg(frame, RolloutSeries(report, figures.version, days));
    }
    return html;
}

}  // namespace

std::string ReportPage(const FieldReport& report, const Catalogue& catalogue) {
    // The bounds come from the report as they are; HtmlEscaped makes them safe in both the title
    // and the heading.
    const std::string title = "Field report, " + report.firstDay + " to " + report.lastDay + " (UTC)";
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlEscaped(title) +
           "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" + HtmlEscaped(title) + "</h1>\n" +
           "<h2>Catalogue now</h2>\n" + CatalogueTable(catalogue) + FieldSections(report, catalogue) + "</body>\n</html>\n";
}

}  // namespace vesker::service
