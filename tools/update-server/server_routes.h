#pragma once

namespace httplib {
class Server;
}  // namespace httplib

namespace vesker {

class CheckHandler;
class StatsLog;
struct PackageFile;

// Sets up `server` to answer check requests, package downloads and statistics posts, and to
// log each request. The handlers, package and log must outlive the server's run.
void AddServerRoutes(httplib::Server& server, const CheckHandler& check, const PackageFile& package,
                     StatsLog& statsLog);

}  // namespace vesker
