/*
 * Reads the update server's command line into ServerOptions. Arguments come as name-value pairs:
 * each name may appear once, and its value is checked and stored, numbers by their own parsers and
 * text through tables of member pointers. Only after every pair is read does MissingRequirement
 * check which options go together. The first problem stops reading and becomes the error text, and
 * --help stops it as soon as it is reached as a name.
 */
#include "server_options.h"

#include <charconv>
#include <map>
#include <set>

namespace vesker {

namespace {

constexpr int kHighestPort = 65535;
// 3650 is the largest --keep-days accepted, and 1 the smallest.
constexpr std::uint64_t kLongestKeep = 3650;

// Decimal digits only, 0 to 65535; -1 otherwise.
int ParsePort(const std::string& text) {
    int port = -1;
    const char* end = text.data() + text.size();
    // from_chars into an int would accept a leading minus, so that is refused separately. An int
    // overflow, trailing text such as "80x", or anything above 65535 gives -1.
    auto [stop, error] = std::from_chars(text.data(), end, port);
    if (text.empty() || text.front() == '-' || error != std::errc() || stop != end || port > kHighestPort) return -1;
    return port;
}

// Decimal digits only, 1 or more; 0 otherwise.
std::uint64_t ParsePositive(const std::string& text) {
    std::uint64_t number = 0;
    const char* end = text.data() + text.size();
    // An unsigned from_chars takes no sign, and a value beyond 64 bits reports an error. "0"
    // parses but returns 0 as well, which callers treat as not acceptable.
    auto [stop, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc() || stop != end) return 0;
    return number;
}

// The options whose value is any text, and the member each one sets.
const std::map<std::string, std::string ServerOptions::*> kTextOptions = {
    {"--host", &ServerOptions::host},
    {"--package", &ServerOptions::packagePath},
    {"--version", &ServerOptions::version},
    {"--description", &ServerOptions::description},
};
const std::map<std::string, std::optional<std::string> ServerOptions::*> kOptionalTextOptions = {
    {"--size", &ServerOptions::size},
    {"--md5", &ServerOptions::md5},
    {"--stats-log", &ServerOptions::statsLogPath},
    {"--sign-key", &ServerOptions::signKeyPath},
    {"--signature", &ServerOptions::signature},
    {"--from", &ServerOptions::fromVersion},
    {"--statement", &ServerOptions::statementPath},
    {"--redirect", &ServerOptions::redirectBase},
    {"--releases", &ServerOptions::releasesFolder},
    {"--package-url", &ServerOptions::packageUrl},
    {"--data", &ServerOptions::dataFolder},
    {"--database", &ServerOptions::databaseUrl},
    {"--admin-token", &ServerOptions::adminTokenPath},
    {"--tls-cert", &ServerOptions::tlsCertificatePath},
    {"--tls-key", &ServerOptions::tlsKeyPath},
};

// Stores the value of an option whose value is any text; false for a name that is no such option.
bool ApplyTextOption(const std::string& name, const std::string& value, ServerOptions& options) {
    // A name is in at most one table. The plain table sets a string, and the optional table
    // engages its member, so even an empty value counts the option as given.
    if (const auto text = kTextOptions.find(name); text != kTextOptions.end()) {
        options.*(text->second) = value;
        return true;
    }
    if (const auto text = kOptionalTextOptions.find(name); text != kOptionalTextOptions.end()) {
        options.*(text->second) = value;
        return true;
    }
    return false;
}

// Stores one option's value; false (with `error` set) when the value is not acceptable.
bool ApplyOption(const std::string& name, const std::string& value, ServerOptions& options, std::string& error) {
    // error is the caller's result.error, which is empty on entry because reading stops at the
    // first error. The return value only tells whether this option left it empty.
    if (name == "--port") {
        options.port = ParsePort(value);
        if (options.port < 0) error = "--port needs a number from 0 to 65535, not \"" + value + "\"";
    } else if (name == "--rate") {
        options.kilobytesPerSecond = ParsePositive(value);
        if (options.kilobytesPerSecond == 0) error = "--rate needs a number of kilobytes per second, not \"" + value + "\"";
    } else if (name == "--keep-days") {
        const std::uint64_t days = ParsePositive(value);
        // The value is stored before it is checked. An out-of-range value still sets the error,
        // and the caller then returns no options, so the stored number is never used.
        options.keepDays = static_cast<int>(days);
        if (days == 0 || days > kLongestKeep) error = "--keep-days needs a number of days from 1 to 3650, not \"" + value + "\"";
    } else if (name == "--halt-when") {
        const std::optional<service::HaltRule> rule = service::ReadHaltRule(value);
        if (rule) options.haltRule = *rule;
        else error = "--halt-when needs FAILURES%/MINIMUM (such as 5%/50), not \"" + value + "\"";
    } else if (!ApplyTextOption(name, value, options)) {
        error = "unknown option " + name;
    }
    return error.empty();
}

std::string MissingRequirement(const ServerOptions& options) {
    // port starts at -1, so this catches a missing --port, while an explicit --port 0 passes.
    if (options.port < 0) return "--port is required";
    if (options.releasesFolder) {
        // The two modes exclude each other: --releases may not come with --package or --version,
        // and without it the catalogue-only options are refused.
        if (!options.packagePath.empty() || !options.version.empty()) return "--releases answers from a catalogue, not from --package and --version";
    } else {
        if (options.packagePath.empty()) return "--package is required";
        if (options.version.empty()) return "--version is required";
        if (options.packageUrl || options.dataFolder || options.databaseUrl || options.adminTokenPath)
            return "--package-url, --data, --database and --admin-token go with --releases";
    }
    if (options.host.empty()) return "--host must not be empty";
    if (options.tlsCertificatePath.has_value() != options.tlsKeyPath.has_value())
        return "--tls-cert and --tls-key go together";
    // An empty text means the options are complete.
    return {};
}

}  // namespace

ParsedCommandLine ParseServerOptions(const std::vector<std::string>& arguments) {
    ParsedCommandLine result;
    ServerOptions options;
    std::set<std::string> seen;
    // Arguments are taken two at a time, so only even positions are names. In "--port 80 --help",
    // --help is a name and wins. In "--port --help", --help is --port's value and fails as a
    // number.
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& name = arguments[i];
        if (name == "--help" || name == "-h") {
            result.helpWanted = true;
            return result;
        }
        // Duplicate names are refused before their values are looked at, so "--port 80 --port 81"
        // fails even though both values are good.
        if (!seen.insert(name).second) {
            result.error = name + " is given more than once";
            return result;
        }
        // A name at the end with no value: text starting with -- is an option missing its value,
        // and anything else is a stray argument.
        if (i + 1 == arguments.size()) {
            result.error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unexpected argument " + name;
            return result;
        }
        if (!ApplyOption(name, arguments[i + 1], options, result.error)) return result;
    }
    result.error = MissingRequirement(options);
    // Options are returned only when no error was set; otherwise the result holds just the error
    // text.
    if (result.error.empty()) result.options = std::move(options);
    return result;
}

// The usage describes both modes. The host and --keep-days defaults it names match the
// ServerOptions initialisers, and the DIR/data default matches PrepareCatalogue.
std::string ServerUsage(const std::string& programName) {
    return "usage: " + programName + " --port PORT --releases DIR [--package-url BASE_URL] [--host ADDR] [--stats-log FILE]\n"
           "                            [--data FOLDER] [--database postgresql://...] [--keep-days N]\n"
           "                            [--halt-when FAILURES%/MINIMUM] [--admin-token FILE] [--tls-cert FILE --tls-key FILE]\n"
           "       " + programName +
           " --port PORT --package FILE --version V [--size TEXT] [--md5 TEXT]"
           " [--rate KB_PER_S] [--description TEXT] [--host ADDR] [--stats-log FILE]"
           " [--sign-key FILE] [--signature TEXT] [--from V0] [--statement FILE] [--redirect BASE_URL]"
           " [--tls-cert FILE --tls-key FILE]\n"
           "With --releases, answers checks from the catalogue DIR that vesker-release keeps (read again\n"
           "when it changes) and serves its packages, or points to them under --package-url. It keeps the\n"
           "checks it answers and the update outcomes posted to /report in a SQLite store in --data\n"
           "(default DIR/data), or in the PostgreSQL database --database names, which several instances\n"
           "may share (with the same client.key in their --data); rows older than --keep-days (90) go.\n"
           "A release halts itself once at least MINIMUM outcomes came in since its last resume and the\n"
           "failed share reaches FAILURES (--halt-when, default 5%/50). --admin-token FILE serves the\n"
           "report page at /admin/ to those who bring the token in FILE.\n"
           "Otherwise offers FILE as release V to updaters that post their check request to any path,\n"
           "serves it under /packages/, and records statistics posts as JSON lines\n"
           "(on standard output unless --stats-log names a file to append to).\n"
           "--port 0 picks a free port; --host defaults to 127.0.0.1.\n"
           "--size and --md5 announce their text instead of the package's real size and digest.\n"
           "--rate serves the package at about that many kilobytes per second.\n"
           "--sign-key signs the package with that private key and announces the signature, and\n"
           "signs the offer's statement (valid 30 days; with --from, a differential package's for V0);\n"
           "--signature announces its text instead of the package's real signature, and --statement\n"
           "the OfferStatement element in FILE (as vesker-sign sign-offer prints it) instead of its own.\n"
           "--tls-cert and --tls-key (PEM files) serve everything over HTTPS.\n"
           "--redirect answers every request with a 307 to BASE_URL and the request's own path.\n";
}

}  // namespace vesker
