/*
 * Picks the version text reported for the installed suite, falling back from the suite's version
 * file to the configured softversion and then to a fixed text.
 */
#include "stats/installed_version.h"

#include "config/suite_version.h"

namespace vesker {

namespace {

constexpr const char* kUnknownVersion = "Win 0.0.0.000";

}  // namespace

std::string ResolveInstalledVersion(const std::string& updaterFolder, const std::string& configuredSoftVersion) {
    std::string version;
    ReadSuiteVersion(updaterFolder + "../Configuration.ver", version);
    if (version.empty()) version = configuredSoftVersion;
    return version.empty() ? kUnknownVersion : version;
}

}  // namespace vesker
