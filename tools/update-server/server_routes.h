#pragma once

#include <cstdint>

namespace httplib {
class Server;
}  // namespace httplib

namespace vesker {

class CheckHandler;
class StatsLog;
struct PackageFile;

// Sets up `server` to answer check requests, package downloads and statistics posts, and to
// log each request. The handlers, package and log must outlive the server's run.
// `packageBytesPerSecond` slows the package down (0: full speed).
void AddServerRoutes(httplib::Server& server, const CheckHandler& check, const PackageFile& package,
                     std::uint64_t packageBytesPerSecond, StatsLog& statsLog);

}  // namespace vesker
