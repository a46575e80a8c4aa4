#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/self_halt.h"

namespace vesker {

// What the command line of the update server asks for.
struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = -1;  // 0 picks a free port
    std::string packagePath;
    std::string version;
    std::optional<std::string> releasesFolder;  // answer from this catalogue in place of one package
    std::optional<std::string> packageUrl;      // with a catalogue: where its packages are fetched from
    std::optional<std::string> dataFolder;      // with a catalogue: the field store's folder (default DIR/data)
    std::optional<std::string> databaseUrl;     // with a catalogue: a PostgreSQL store in place of SQLite
    int keepDays = 90;                          // field rows older than this are removed
    service::HaltRule haltRule;                 // when a release halts itself
    std::optional<std::string> adminTokenPath;  // the token the report page at /admin/ asks for
    std::optional<std::string> size;  // overrides the size worked out from the package
    std::optional<std::string> md5;   // announced instead of the package's real digest
    std::uint64_t kilobytesPerSecond = 0;  // package serving speed; 0 is as fast as it goes
    std::string description = "A new release of Vesker is ready to install.";
    std::optional<std::string> statsLogPath;  // standard output when absent
    std::optional<std::string> signKeyPath;  // private key file to sign the package with
    std::optional<std::string> signature;    // announced instead of the package's real signature
    std::optional<std::string> fromVersion;  // the signed statement is a differential package's, for this version
    std::optional<std::string> redirectBase;  // every request is sent on there with a 307
    std::optional<std::string> statementPath;  // an OfferStatement element announced instead of the one signed here
    std::optional<std::string> tlsCertificatePath;  // given together with tlsKeyPath: serve HTTPS
    std::optional<std::string> tlsKeyPath;

    bool ServesTls() const { return tlsCertificatePath.has_value(); }
};

// The outcome of reading the command line: options to run with, or a request for help, or
// an error text saying what is wrong.
struct ParsedCommandLine {
    std::optional<ServerOptions> options;
    bool helpWanted = false;
    std::string error;
};

// Reads the arguments after the program name.
ParsedCommandLine ParseServerOptions(const std::vector<std::string>& arguments);

// The usage text, ending with a line end.
std::string ServerUsage(const std::string& programName);

}  // namespace vesker
