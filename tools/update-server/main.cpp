// vesker-update-server: answers updaters' checks from a catalogue of releases (or offers one
// package to everyone), serves the packages, and records what the statistics services receive.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin_handler.h"
#include "catalogue_handler.h"
#include "catalogue_source.h"
#include "check_handler.h"
#include "field_intake.h"
#include "package_handler.h"
#include "offer_signature.h"
#include "package_file.h"
#include "server_options.h"
#include "server_routes.h"
#include "server_transport.h"
#include "stats_log.h"
#include "stop_signals.h"

namespace vesker {
namespace {

// Exit status when start-up succeeded but the server could not listen, or its run ended without a
// stop signal.
constexpr int kExitRuntimeFailure = 1;
// Exit status for a command line that cannot be used or parts that cannot be prepared, both before
// anything listens.
constexpr int kExitBadStart = 2;
constexpr const char* kProgramName = "vesker-update-server";
constexpr const char* kOutcomePath = "/report";

// The offer without its signatures.
ReleaseOffer OfferFor(const ServerOptions& options, const PackageFile& package) {
    ReleaseOffer offer;
    offer.version = options.version;
    // Without --size, the size is the package's length rounded up to whole megabytes: a
    // 1,500,000-byte package is announced as "2".
    offer.size = options.size.value_or(WholeMegabytes(package.bytes.size()));
    offer.fileName = package.fileName;
    // --md5 replaces the digest computed when the package was loaded. The signature and statement
    // stay empty here; PrepareOnePackage fills them in.
    offer.md5 = options.md5.value_or(package.md5);
    offer.operatingSystem = "Linux";
    offer.description = options.description;
    return offer;
}

// An address containing a colon, such as ::1, is put in brackets ([::1]) so the printed URL can
// carry a port after it.
std::string UrlHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Says on standard error why the server cannot start; false.
bool Refuse(const std::string& what, const std::string& error) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgramName, what.c_str(), error.c_str());
    return false;
}

// Everything the server needs before it listens, read and checked at start-up: one package
// offered to everyone, or a catalogue of releases.
struct ServerParts {
    // Filled only when one package is offered. catalogue, field, catalogueHandler and admin are
    // filled only with --releases, and statsLog and server are filled in both modes.
    std::optional<PackageFile> package;
    std::unique_ptr<CheckHandler> check;
    std::unique_ptr<CatalogueSource> catalogue;
    std::unique_ptr<FieldIntake> field;
    // Declared after catalogue and field because its callback holds a reference to *field. Members
    // are destroyed in reverse order, so this one goes before what it points into.
    std::unique_ptr<CatalogueHandler> catalogueHandler;
    std::unique_ptr<AdminHandler> admin;  // with --admin-token
    std::unique_ptr<StatsLog> statsLog;
    std::unique_ptr<httplib::Server> server;
};

// Loads the package, builds its offer, then fills in the signature and statement before handing
// the finished offer to the check handler. A failure at any step is reported through Refuse and
// leaves check empty.
bool PrepareOnePackage(const ServerOptions& options, ServerParts& parts) {
    std::string error;
    parts.package = LoadPackageFile(options.packagePath, error);
    if (!parts.package) return Refuse("cannot read the package " + options.packagePath, error);
    ReleaseOffer offer = OfferFor(options, *parts.package);
    if (!AnnouncedSignature(options, *parts.package, offer.signature, error))
        return Refuse("cannot sign the package", error);
    // The statement is given the announced size, so a --size override, not the real length,
    // decides whether it describes a differential package.
    if (!AnnouncedStatement(options, *parts.package, offer.size, offer.statement, error))
        return Refuse("cannot sign the offer's statement", error);
    parts.check = std::make_unique<CheckHandler>(std::move(offer), UrlScheme(options));
    return true;
}

// Loads the catalogue and opens the field store, then builds the handler whose answered checks are
// passed on to the field intake. The admin handler is made only when --admin-token is given.
bool PrepareCatalogue(const ServerOptions& options, ServerParts& parts) {
    std::string error;
    parts.catalogue = std::make_unique<CatalogueSource>(*options.releasesFolder);
    if (!parts.catalogue->Load(error)) return Refuse("cannot read the catalogue", error);
    // Without --data, the store lives inside the catalogue: --releases /srv/rel gives
    // /srv/rel/data.
    const std::string dataFolder = options.dataFolder.value_or(*options.releasesFolder + "/data");
    std::optional<service::FieldStorage> storage = service::OpenFieldStore(dataFolder, options.databaseUrl, error);
    if (!storage) return Refuse("cannot open the field store", error);
    parts.field = std::make_unique<FieldIntake>(std::move(*storage),
                                                FieldSettings{*options.releasesFolder, options.haltRule, options.keepDays});
    parts.catalogueHandler = std::make_unique<CatalogueHandler>(
        *parts.catalogue, UrlScheme(options), options.packageUrl,
        [&field = *parts.field](const auto& facts, const auto& chosen) { field.OnCheckAnswered(facts, chosen); });
    if (options.adminTokenPath) {
        const std::optional<std::string> token = ReadAdminToken(*options.adminTokenPath, error);
        if (!token) return Refuse("cannot read the admin token", error);
        parts.admin = std::make_unique<AdminHandler>(parts.field->Store(), *parts.catalogue, *token);
    }
    return true;
}

// False, with a message on standard error, when any of the parts cannot be had.
bool Prepare(const ServerOptions& options, ServerParts& parts) {
    std::string error;
    // The mode follows --releases alone. MissingRequirement has already refused --package or
    // --version beside it, so only one mode's parts get filled.
    if (!(options.releasesFolder ? PrepareCatalogue(options, parts) : PrepareOnePackage(options, parts))) return false;
    parts.statsLog = StatsLog::Open(options.statsLogPath, error);
    // With no --stats-log the path is absent, so the message names no file.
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
    httplib::Server& server = *parts.server;
    if (parts.catalogueHandler) {
        // Before the routes below, whose POST to any other path answers a check.
        server.Post(kOutcomePath, [&field = *parts.field](const auto& request, auto& response) {
            field.AcceptOutcome(request, response);
        });
        if (parts.admin) AddAdminRoutes(server, *parts.admin);
        const CatalogueHandler& handler = *parts.catalogueHandler;
        AddServerRoutes(
            server, [&handler](const auto& request, auto& response) { handler.AnswerCheck(request, response); },
            [&handler](const auto& request, auto& response) { handler.ServePackage(request, response); },
            *parts.statsLog, options.redirectBase);
    } else {
        const CheckHandler& check = *parts.check;
        const PackageFile& package = *parts.package;
        // Kilobytes are taken as 1024 bytes: --rate 50 gives 51,200 bytes per second. The default
        // 0 stays 0 and serves at full speed.
        const std::uint64_t bytesPerSecond = options.kilobytesPerSecond * 1024;
        AddServerRoutes(
            server, [&check](const auto& request, auto& response) { check.Answer(request, response); },
            [&package, bytesPerSecond](const auto& request, auto& response) {
                ServePackage(package, bytesPerSecond, request, response);
            },
            *parts.statsLog, options.redirectBase);
    }
    // A negative result means the bind failed. Otherwise it is the port in use, which with --port
    // 0 is the free port the system picked.
    const int port = Bind(server, options);
    if (port < 0) {
        std::fprintf(stderr, "%s: cannot listen on %s port %d\n", kProgramName, options.host.c_str(), options.port);
        return kExitRuntimeFailure;
    }
    // The line carries the real port and is flushed at once, so a reader of standard output gets
    // it while the server is still running rather than when a buffer fills.
    std::printf("listening on %s://%s:%d\n", scheme.c_str(), UrlHost(options.host).c_str(), port);
    std::fflush(stdout);
    // Listening runs until a stop signal arrives and server.stop() ends it. Only a stop by signal
    // counts as success; any other end of listening exits with 1.
    const bool stoppedBySignal =
        stopSignals.RunUntilSignal([&server] { server.listen_after_bind(); }, [&server] { server.stop(); });
    return stoppedBySignal ? 0 : kExitRuntimeFailure;
}

}  // namespace
}  // namespace vesker

int main(int argc, char** argv) {
    using namespace vesker;
    // Everything after the program name is read as name-value pairs.
    const ParsedCommandLine commandLine = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
    // Help goes to standard output and ends with status 0, before any option requirement is
    // checked.
    if (commandLine.helpWanted) {
        std::fputs(ServerUsage(kProgramName).c_str(), stdout);
        return 0;
    }
    if (!commandLine.options) {
        // The usage follows the error on standard error, and nothing is started.
        std::fprintf(stderr, "%s: %s\n%s", kProgramName, commandLine.error.c_str(), ServerUsage(kProgramName).c_str());
        return kExitBadStart;
    }
    return Serve(*commandLine.options);
}
