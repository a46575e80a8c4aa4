/*
 * Decides which POSTs are statistics and turns them into JSON log lines. ClassifyPostTarget
 * compares the whole target with the known statistics targets, and then only their path parts.
 * StatsRecordLine builds a record from the target, the headers the client sent and the body.
 * AnswerStatsPost appends that line to the shared StatsLog.
 */
#include "stats_handler.h"

#include <glib.h>
#include <httplib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "stats/stats_paths.h"
#include "stats_log.h"

namespace vesker {

namespace {

using Json = nlohmann::ordered_json;

// Entries the HTTP library adds to the request's headers itself; the client sent none of them.
constexpr std::array<std::string_view, 4> kLibraryHeaders = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                                             "LOCAL_PORT"};

// Returns the whole target when it has no '?', because find gives npos and substr(0, npos) takes
// everything.
std::string_view PathPart(std::string_view target) {
    return target.substr(0, target.find('?'));
}

bool IsLibraryHeader(const std::string& name) {
    return std::find(kLibraryHeaders.begin(), kLibraryHeaders.end(), name) != kLibraryHeaders.end();
}

bool IsUtf8Text(const std::string& text) {
    return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

std::string Base64(const std::string& bytes) {
    std::unique_ptr<gchar, decltype(&g_free)> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), &g_free);
    return encoded.get();
}

}  // namespace

PostTarget ClassifyPostTarget(std::string_view target) {
    for (std::string_view statsTarget : kStatsPaths) {
        if (target == statsTarget) return PostTarget::kStats;
    }
    // Reached only after no exact match. For a statistics target "/s?a=1", the target "/s?a=2" or
    // "/s" gives kStatsOtherQuery.
    for (std::string_view statsTarget : kStatsPaths) {
        if (PathPart(target) == PathPart(statsTarget)) return PostTarget::kStatsOtherQuery;
    }
    return PostTarget::kCheck;
}

std::string StatsRecordLine(const httplib::Request& request) {
    // The library keeps headers sorted by name (repeats in the order received); that order is
    // the one recorded.
    Json headers = Json::array();
    for (const auto& [name, value] : request.headers) {
        if (!IsLibraryHeader(name)) headers.push_back(Json::array({name, value}));
    }
    Json record;
    record["path"] = request.target;
    record["headers"] = std::move(headers);
    record["body"] = request.body;
    if (!IsUtf8Text(request.body)) record["bodyBase64"] = Base64(request.body);
    // The replace handler swaps invalid UTF-8 in "body" instead of throwing, which is why
    // "bodyBase64" carries the exact bytes.
    return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void AnswerStatsPost(StatsLog& log, const httplib::Request& request, httplib::Response& response) {
    if (!log.Append(StatsRecordLine(request))) {
        std::fprintf(stderr, "cannot write the statistics log\n");
        response.status = 500;
        return;
    }
    response.set_content("{\"code\":0}", "application/json");
}

}  // namespace vesker
