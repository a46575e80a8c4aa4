/*
 * Builds the one-line JSON document of an outcome report by appending fields to a string that
 * starts as "{": each text is cut to kLongestReportedText bytes and passed through JsonString,
 * numbers go through std::to_string, and the stage times become a nested object of seconds with
 * three decimals.
 */
#include "update/outcome_report.h"

#include <algorithm>
#include <cmath>

#include "stats/flat_json.h"

namespace vesker {

namespace {

// Seconds to the millisecond, written by hand: printf's "%f" follows the locale's decimal mark.
std::string SecondsText(double seconds) {
    // Negative seconds count as zero; e.g. 2.0071 seconds gives llround(2007.1) = 2007
    // milliseconds.
    const long long milliseconds = std::llround(std::max(seconds, 0.0) * 1000);
    std::string fraction = std::to_string(milliseconds % 1000);
    // Pads the remainder to three digits, so 2007 milliseconds is "2" + "." + "007", not "2.7".
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(milliseconds / 1000) + "." + fraction;
}

// The cut comes before escaping, so the limit counts the text's own bytes, not the escapes
// JsonString adds.
std::string Text(const std::string& text) { return JsonString(text.substr(0, kLongestReportedText)); }

void AppendField(std::string& json, const char* name, const std::string& value) {
    // A comma goes before every field but the first: a document that is still just "{" (size 1)
    // takes none, which also serves the nested stage object.
    if (json.size() > 1) json += ',';
    json += JsonString(name) + ':' + value;
}

std::string StageSecondsObject(const std::vector<std::pair<std::string, double>>& stages) {
    std::string json = "{";
    for (const auto& [stage, seconds] : stages) AppendField(json, stage.c_str(), SecondsText(seconds));
    return json + '}';
}

}  // namespace

std::string OutcomeDocument(const OutcomeReport& report) {
    std::string json = "{";
    AppendField(json, "clientId", Text(report.clientId));
    AppendField(json, "installedVersion", Text(report.installedVersion));
    AppendField(json, "offeredVersion", Text(report.offeredVersion));
    AppendField(json, "channel", Text(report.channel));
    AppendField(json, "packageType", Text(report.packageType));
    AppendField(json, "outcome", Text(report.outcome));
    AppendField(json, "setterExitCode", std::to_string(report.setterExitCode));
    AppendField(json, "bytesDownloaded", std::to_string(report.bytesDownloaded));
    AppendField(json, "resumed", report.resumed ? "true" : "false");
    AppendField(json, "stageSeconds", StageSecondsObject(report.stageSeconds));
    return json + '}';
}

}  // namespace vesker
