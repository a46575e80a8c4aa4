#pragma once

#include <string>
#include <string_view>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vesker {

class StatsLog;

// How a POST is treated, by its target (path and query as the client sent them).
enum class PostTarget {
    kStats,           // exactly one of the statistics targets
    kStatsOtherQuery, // a statistics path with a different query or none: no service there
    kCheck,           // anything else is a check request
};
PostTarget ClassifyPostTarget(std::string_view target);

// One JSON object on one line: {"path":target,"headers":[[name,value],...],"body":text}, plus
// "bodyBase64" with the exact bytes when the body is not plain UTF-8 text.
std::string StatsRecordLine(const httplib::Request& request);

// Records the post in `log` and answers {"code":0}; 500 when it could not be recorded.
void AnswerStatsPost(StatsLog& log, const httplib::Request& request, httplib::Response& response);

}  // namespace vesker
