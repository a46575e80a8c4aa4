/*
 * Wires the server's routes. GETs under the packages folder go to the package handler, and every
 * POST is sorted by its target into a statistics record, a 404 or a check answer. With a redirect
 * base, the pre-routing handler answers each request with a 307 before any route runs, so the
 * routes are never reached. The statistics log is captured by reference and must outlive the
 * server.
 */
#include "server_routes.h"

#include <httplib.h>

#include "package_handler.h"
#include "request_log.h"
#include "stats_handler.h"

namespace vesker {

namespace {

// Check requests and statistics bodies are small; a larger body is refused (413) rather
// than held in memory.
constexpr std::size_t kLargestRequestBody = 16 * 1024 * 1024;

}  // namespace

void AddServerRoutes(httplib::Server& server, RequestHandler answerCheck, RequestHandler servePackage,
                     StatsLog& statsLog, const std::optional<std::string>& redirectBase) {
    server.set_payload_max_length(kLargestRequestBody);
    server.set_logger(&LogRequest);
    if (redirectBase) {
        server.set_pre_routing_handler([base = *redirectBase](const httplib::Request& request, httplib::Response& response) {
            response.set_redirect(base + request.target, 307);
            return httplib::Server::HandlerResponse::Handled;
        });
    }
    server.Get(std::string(kPackagesFolder) + "/.*", std::move(servePackage));
    // The pattern takes every POST target, so the choice is made by ClassifyPostTarget rather than
    // by route order.
    server.Post(".*", [answerCheck = std::move(answerCheck), &statsLog](const httplib::Request& request,
                                                                        httplib::Response& response) {
        switch (ClassifyPostTarget(request.target)) {
        case PostTarget::kStats:
            AnswerStatsPost(statsLog, request, response);
            break;
        case PostTarget::kStatsOtherQuery:
            response.status = 404;
            break;
        case PostTarget::kCheck:
            answerCheck(request, response);
            break;
        }
    });
}

}  // namespace vesker
