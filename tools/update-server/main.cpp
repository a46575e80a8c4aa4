// vesker-update-server: offers one release to updaters, serves its package, and records
// what the statistics services receive.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check_handler.h"
#include "offer_signature.h"
#include "package_file.h"
#include "server_options.h"
#include "server_routes.h"
#include "server_transport.h"
#include "stats_log.h"
#include "stop_signals.h"

namespace vesker {
namespace {

constexpr int kExitRuntimeFailure = 1;
constexpr int kExitBadStart = 2;
constexpr const char* kProgramName = "vesker-update-server";

// The offer without its signatures.
ReleaseOffer OfferFor(const ServerOptions& options, const PackageFile& package) {
    ReleaseOffer offer;
    offer.version = options.version;
    offer.size = options.size.value_or(WholeMegabytes(package.bytes.size()));
    offer.fileName = package.fileName;
    offer.md5 = options.md5.value_or(package.md5);
    offer.operatingSystem = "Linux";
    offer.description = options.description;
    return offer;
}

// Binds the listening socket; the port bound, or -1.
int Bind(httplib::Server& server, const ServerOptions& options) {
    if (options.port == 0) return server.bind_to_any_port(options.host);
    return server.bind_to_port(options.host, options.port) ? options.port : -1;
}

std::string UrlHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Says on standard error why the server cannot start; false.
bool Refuse(const std::string& what, const std::string& error) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgramName, what.c_str(), error.c_str());
    return false;
}

// Everything the server needs before it listens, read and checked at start-up.
struct ServerParts {
    std::optional<PackageFile> package;
    ReleaseOffer offer;
    std::unique_ptr<StatsLog> statsLog;
    std::unique_ptr<httplib::Server> server;
};

// False, with a message on standard error, when any of the parts cannot be had.
bool Prepare(const ServerOptions& options, ServerParts& parts) {
    std::string error;
    parts.package = LoadPackageFile(options.packagePath, error);
    if (!parts.package) return Refuse("cannot read the package " + options.packagePath, error);
    parts.offer = OfferFor(options, *parts.package);
    if (!AnnouncedSignature(options, *parts.package, parts.offer.signature, error))
        return Refuse("cannot sign the package", error);
    if (!AnnouncedStatement(options, *parts.package, parts.offer.size, parts.offer.statement, error))
        return Refuse("cannot sign the offer's statement", error);
    parts.statsLog = StatsLog::Open(options.statsLogPath, error);
    if (!parts.statsLog) return Refuse("cannot open the statistics log " + options.statsLogPath.value_or(""), error);
    parts.server = MakeServer(options, error);
    if (!parts.server) return Refuse("cannot serve HTTPS", error);
    return true;
}

int Serve(const ServerOptions& options) {
    // A reader of standard output that went away must fail a statistics write, not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    ServerParts parts;
    if (!Prepare(options, parts)) return kExitBadStart;
    StopSignals stopSignals;
    const std::string scheme = UrlScheme(options);
    const CheckHandler check(parts.offer, scheme);
    httplib::Server& server = *parts.server;
    AddServerRoutes(server, check, *parts.package, options.kilobytesPerSecond * 1024, *parts.statsLog,
                    options.redirectBase);
    const int port = Bind(server, options);
    if (port < 0) {
        std::fprintf(stderr, "%s: cannot listen on %s port %d\n", kProgramName, options.host.c_str(), options.port);
        return kExitRuntimeFailure;
    }
    std::printf("listening on %s://%s:%d\n", scheme.c_str(), UrlHost(options.host).c_str(), port);
    std::fflush(stdout);
    const bool stoppedBySignal =
        stopSignals.RunUntilSignal([&server] { server.listen_after_bind(); }, [&server] { server.stop(); });
    return stoppedBySignal ? 0 : kExitRuntimeFailure;
}

}  // namespace
}  // namespace vesker

int main(int argc, char** argv) {
    using namespace vesker;
    const ParsedCommandLine commandLine = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.helpWanted) {
        std::fputs(ServerUsage(kProgramName).c_str(), stdout);
        return 0;
    }
    if (!commandLine.options) {
        std::fprintf(stderr, "%s: %s\n%s", kProgramName, commandLine.error.c_str(), ServerUsage(kProgramName).c_str());
        return kExitBadStart;
    }
    return Serve(*commandLine.options);
}
