#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace httplib {
class Server;
}  // namespace httplib

namespace vesker {

class CheckHandler;
class StatsLog;
struct PackageFile;

// Sets up `server` to answer check requests, package downloads and statistics posts, and to
// log each request. The handlers, package and log must outlive the server's run.
// `packageBytesPerSecond` slows the package down (0: full speed). With `redirectBase`, every
// request is answered with a 307 to that base followed by the request's own target instead (a
// server that moved).
void AddServerRoutes(httplib::Server& server, const CheckHandler& check, const PackageFile& package,
                     std::uint64_t packageBytesPerSecond, StatsLog& statsLog,
                     const std::optional<std::string>& redirectBase);

}  // namespace vesker
