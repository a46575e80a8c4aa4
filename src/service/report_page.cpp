#include "service/report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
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
    return {named.begin(), named.end()};
}

std::vector<std::string> XLabels(const std::vector<std::string>& days) {
    std::vector<std::string> labels;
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

std::size_t IndexOf(const std::vector<std::string>& days, const std::string& day) {
    return static_cast<std::size_t>(std::lower_bound(days.begin(), days.end(), day) - days.begin());
}

// Clients per version per day; the versions with the most clients on their best day apart, newest
// first, and the rest together.
std::vector<PlotSeries> AdoptionSeries(const FieldReport& report, const std::vector<std::string>& days) {
    std::map<std::string, std::vector<double>> byVersion;
    for (const VersionDay& row : report.days) {
        std::vector<double>& values = byVersion.try_emplace(row.version, days.size(), 0.0).first->second;
        if (const std::size_t at = IndexOf(days, row.day); at < days.size() && days[at] == row.day)
            values[at] += static_cast<double>(row.clients);
    }
    std::vector<PlotSeries> series;
    for (auto& [version, values] : byVersion) series.push_back({version, std::move(values), "", false});
    const auto peak = [](const PlotSeries& one) { return *std::max_element(one.values.begin(), one.values.end()); };
    std::stable_sort(series.begin(), series.end(), [&](const auto& a, const auto& b) { return peak(a) > peak(b); });
    if (series.size() > kVersionsShownApart) {
        PlotSeries rest{kOtherVersions, std::vector<double>(days.size(), 0.0), "#adb5bd", true};
        for (std::size_t s = kVersionsShownApart; s < series.size(); ++s)
            for (std::size_t i = 0; i < days.size(); ++i) rest.values[i] += series[s].values[i];
        series.resize(kVersionsShownApart);
        series.push_back(std::move(rest));
    }
    std::stable_sort(series.begin(), series.end() - (series.size() > kVersionsShownApart ? 1 : 0),
                     [](const auto& a, const auto& b) { return IsNewerVersion(a.name, b.name); });
    return series;
}

// A release's rollout (where it was a candidate) and its share of the clients that checked.
std::vector<PlotSeries> RolloutSeries(const FieldReport& report, const std::string& version,
                                      const std::vector<std::string>& days) {
    PlotSeries rollout{"rollout", std::vector<double>(days.size(), NAN), "#868e96", true};
    PlotSeries share{"installed share", std::vector<double>(days.size(), 0.0), "#1f6fb4", false};
    for (const VersionDay& row : report.days) {
        const std::size_t at = IndexOf(days, row.day);
        if (row.version != version || at >= days.size() || days[at] != row.day) continue;
        if (row.rolloutPercent >= 0) rollout.values[at] = row.rolloutPercent;
        share.values[at] = row.installedShare * 100;
    }
    return {rollout, share};
}

std::string FailuresPlot(const FieldReport& report) {
    PlotFrame frame;
    frame.id = "failures";
    frame.title = "Failed updates by reason, per release";
    frame.xName = "release";
    frame.yName = "failed outcomes";
    std::set<std::string> reasons;
    for (const ReleaseFigures& figures : report.releases) {
        frame.xLabels.push_back(figures.version);
        for (const auto& [reason, count] : figures.failedByReason)
            if (count > 0) reasons.insert(reason);
    }
    std::vector<PlotSeries> series;
    for (const std::string& reason : reasons) {
        PlotSeries one{reason, {}, "", false};
        for (const ReleaseFigures& figures : report.releases) {
            const auto found = figures.failedByReason.find(reason);
            one.values.push_back(found == figures.failedByReason.end() ? 0.0 : static_cast<double>(found->second));
        }
        series.push_back(std::move(one));
    }
    return BarPlotSvg(frame, series);
}

std::string Cell(const std::string& text, const char* type = "td") {
    return std::string("<") + type + ">" + HtmlEscaped(text) + "</" + type + ">";
}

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
    std::stable_sort(releases.begin(), releases.end(), [](auto a, auto b) { return IsNewerVersion(a->version, b->version); });
    std::string html = "<table id=\"catalogue\"><tr>" + Cell("version", "th") + Cell("channels", "th") + Cell("rollout", "th") +
                       Cell("state", "th") + "</tr>\n";
    for (const CatalogueRelease* release : releases) {
        std::string channels;
        for (const std::string& channel : release->channels) channels += (channels.empty() ? "" : ", ") + channel;
        const std::string state = release->halt ? "halted since " + release->halt->since + ": " + release->halt->reason : "live";
        html += "<tr>" + Cell(release->version + (release->critical ? " (critical)" : "")) +
                Cell(channels.empty() ? "all" : channels) + Cell(Percent(release->rolloutPercent)) +
                (release->halt ? "<td class=\"halted\">" + HtmlEscaped(state) + "</td>" : Cell(state)) + "</tr>\n";
    }
    return html + "</table>\n";
}

std::string FieldSections(const FieldReport& report) {
    if (IsEmptyReport(report))
        return "<p class=\"empty\" id=\"empty-report\">Nothing came back from the field in these days: no checks, no "
               "outcomes.</p>\n";
    const std::vector<std::string> days = DaysOf(report);
    std::string html = "<h2>Releases in the field</h2>\n" + FiguresTable(report) + "<h2>Adoption</h2>\n" +
                       LinePlotSvg(DayFrame("adoption", "Clients per version", days, "clients that checked"),
                                   AdoptionSeries(report, days)) +
                       "<h2>Failures</h2>\n" + FailuresPlot(report) + "<h2>Rollout and installs</h2>\n";
    for (std::size_t i = 0; i < report.releases.size(); ++i) {
        PlotFrame frame = DayFrame("rollout-" + std::to_string(i + 1), report.releases[i].version + ": rollout and installed share",
                                   days, "% of clients");
        frame.yTop = 100;
        frame.yUnit = "%";
        html += LinePlotSvg(frame, RolloutSeries(report, report.releases[i].version, days));
    }
    return html;
}

}  // namespace

std::string ReportPage(const FieldReport& report, const Catalogue& catalogue) {
    const std::string title = "Field report, " + report.firstDay + " to " + report.lastDay + " (UTC)";
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlEscaped(title) +
           "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" + HtmlEscaped(title) + "</h1>\n" +
           "<h2>Catalogue now</h2>\n" + CatalogueTable(catalogue) + FieldSections(report) + "</body>\n</html>\n";
}

}  // namespace vesker::service
