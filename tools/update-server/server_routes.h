#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vesker {

class StatsLog;

// Answers one request.
using RequestHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Sets up `server` to answer check requests (`answerCheck`), package downloads under /packages/
// (`servePackage`) and statistics posts, and to log each request. What the handlers use, and the
// log, must outlive the server's run. With `redirectBase`, every request is answered with a 307
// to that base followed by the request's own target instead (a server that moved).
void AddServerRoutes(httplib::Server& server, RequestHandler answerCheck, RequestHandler servePackage,
                     StatsLog& statsLog, const std::optional<std::string>& redirectBase);

}  // namespace vesker
