#pragma once

#include <optional>
#include <string>

#include "service/release_catalogue.h"
#include "signing/signing_keys.h"

namespace vesker::release_tool {

// What a package entering the catalogue is vouched for with.
struct PackageIntake {
    std::string sourcePath;
    std::string version;
    std::string fromVersion;  // empty: the full package
    std::string channel;      // the release's channels, joined by ","
    bool critical = false;
    int validDays = 30;
};

// Copies the package into the catalogue folder (whole or not at all), works out its length,
// MD5 and SHA-256, and signs it and its offer statement with `key`. Empty, with `error` saying
// why, when the package cannot be read or copied; nothing is left behind then.
std::optional<service::CataloguePackage> TakeInPackage(const std::string& folder, const service::CatalogueRelease& release,
                                                       const PackageIntake& intake, const signing::PrivateKey& key,
                                                       std::string& error);

}  // namespace vesker::release_tool
