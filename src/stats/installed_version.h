#pragma once

#include <string>

namespace vesker {

// The installed suite's version as the update-traffic document reports it: PCVersNum of
// "../Configuration.ver" beside the updater's folder, else `configuredSoftVersion` (the
// "softversion" of config/config.xml, as read at the start), else "Win 0.0.0.000".
// `updaterFolder` ends with "/".
std::string ResolveInstalledVersion(const std::string& updaterFolder, const std::string& configuredSoftVersion);

}  // namespace vesker
