/*
 * Builds the plain-text field report and the shared helpers the HTML page also uses. ReportText
 * gives a short line for an empty report or for one with no releases. Otherwise RowOf turns each
 * release's figures into a row and Columns aligns the rows under a fixed heading row. Printable
 * removes control characters from field texts so they cannot act on a terminal.
 */
#include "service/report_text.h"

#include <algorithm>
#include <vector>

namespace vesker::service {

namespace {

using Row = std::vector<std::string>;

// `text` with each control character (a terminal's escape sequences among them) shown as "?".
std::string Printable(const std::string& text) {
    std::string shown = text;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return shown;
}

Row RowOf(const ReleaseFigures& figures) {
    const std::uint64_t failed = FailedCount(figures);
    const std::string reasons = FailureReasons(figures);
    // Reasons go into the last column in brackets after the total, so "3 (download 2, install 1)".
    // They are left out when there are none.
    return {Printable(figures.version), std::to_string(figures.checked), std::to_string(figures.offered),
            std::to_string(figures.installed),
            std::to_string(failed) + (reasons.empty() ? "" : " (" + Printable(reasons) + ")")};
}

// The rows in columns as wide as their widest cell: the first column to the left, numbers to the
// right, the last column as it is.
std::string Columns(const std::vector<Row>& rows) {
    // The first row sets the number of columns; the caller always passes the heading row first, so
    // `rows` is never empty here.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const Row& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    std::string text;
    for (const Row& row : rows) {
        // Padding after the text aligns the first column to the left. Later columns get their
        // padding before the text, which aligns them to the right.
        std::string line = row[0] + std::string(widths[0] - row[0].size(), ' ');
        for (std::size_t column = 1; column + 1 < row.size(); ++column)
            line += "  " + std::string(widths[column] - row[column].size(), ' ') + row[column];
        // The last column gets no padding, since nothing follows it on the line.
        text += line + "  " + row.back() + "\n";
    }
    return text;
}

}  // namespace

bool IsEmptyReport(const FieldReport& report) { return report.releases.empty() && report.days.empty(); }

std::uint64_t FailedCount(const ReleaseFigures& figures) {
    std::uint64_t failed = 0;
    for (const auto& [reason, count] : figures.failedByReason) failed += count;
    return failed;
}

std::string FailureReasons(const ReleaseFigures& figures) {
    std::vector<std::pair<std::string, std::uint64_t>> reasons(figures.failedByReason.begin(), figures.failedByReason.end());
    // The stable sort keeps failedByReason's own order for reasons with equal counts.
    std::stable_sort(reasons.begin(), reasons.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (const auto& [reason, count] : reasons)
        if (count > 0) text += (text.empty() ? "" : ", ") + reason + " " + std::to_string(count);
    return text;
}

std::string ReportText(const FieldReport& report) {
    const std::string heading = "Field report, " + Printable(report.firstDay) + " to " + Printable(report.lastDay) + " (UTC)\n";
    if (IsEmptyReport(report)) return heading + "Nothing came back from the field in these days: no checks, no outcomes.\n";
    // There were checks, but no release figures came out of them.
    if (report.releases.empty()) return heading + "Clients checked, but no release was due for any of them.\n";
    std::vector<Row> rows = {{"version", "checked (due)", "offered", "installed", "failed"}};
    for (const ReleaseFigures& figures : report.releases) rows.push_back(RowOf(figures));
    return heading + Columns(rows);
}

}  // namespace vesker::service
