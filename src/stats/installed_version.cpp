#include "stats/installed_version.h"

#include "config/config_store.h"
#include "config/suite_version.h"

namespace vesker {

namespace {

constexpr const char* kUnknownVersion = "Win 0.0.0.000";

std::string ConfiguredSoftVersion(const std::string& configPath) {
    ConfigStore config;
    config.Load(configPath);
    std::string version;
    config.GetSoftVersion(version);
    return version;
}

}  // namespace

std::string ResolveInstalledVersion(const std::string& updaterFolder) {
    std::string version;
    ReadSuiteVersion(updaterFolder + "../Configuration.ver", version);
    if (version.empty()) version = ConfiguredSoftVersion(updaterFolder + "config/config.xml");
    return version.empty() ? kUnknownVersion : version;
}

}  // namespace vesker
