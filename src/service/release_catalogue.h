#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "signing/offer_statement.h"

namespace vesker::service {

// One package of a release, as the catalogue keeps it under packages/<version>/.
struct CataloguePackage {
    std::string fileName;
    std::string fromVersion;  // empty for the full package; else the one version it applies to
    std::uint64_t length = 0;
    std::string md5;     // lowercase hex
    std::string sha256;  // lowercase hex
    std::string signature;  // the package's own signature, base64
    signing::SignedStatement statement;

    bool IsFull() const { return fromVersion.empty(); }
};

struct ReleaseHalt {
    std::string reason;
    std::string since;  // UTC, as signing::UtcTimeText writes it
};

struct CatalogueRelease {
    std::string version;
    std::vector<std::string> channels;  // none: offered on every channel
    std::string notes;
    bool critical = false;
    double rolloutPercent = 0;  // 0 to 100
    std::optional<ReleaseHalt> halt;
    std::string resumedAt;  // UTC of the last resume: the field's outcomes count from then on
    std::vector<CataloguePackage> packages;  // the full one first, when there is one

    const CataloguePackage* FullPackage() const;
    const CataloguePackage* DifferentialFrom(const std::string& installedVersion) const;
};

// The releases a vendor publishes: a folder holding catalogue.json and packages/. The file is
// replaced whole (a temporary file beside it, then a rename), so a reader never sees half of it.
struct Catalogue {
    std::vector<CatalogueRelease> releases;

    CatalogueRelease* Find(const std::string& version);
    const CatalogueRelease* Find(const std::string& version) const;
};

inline constexpr const char* kCatalogueFile = "catalogue.json";
inline constexpr const char* kPackagesFolder = "packages";

// The catalogue of `folder` (ending without "/"); empty, with `error` saying why, when it is
// missing or does not read whole.
std::optional<Catalogue> ReadCatalogue(const std::string& folder, std::string& error);
// Writes it whole or not at all.
bool WriteCatalogue(const std::string& folder, const Catalogue& catalogue, std::string& error);

// A version or file name that may stand as a name in the catalogue folder: letters, digits,
// ".", "-", "_" and "+", not starting with "." (so never "." or ".."), at most 128 bytes.
bool IsPlainName(const std::string& name);

// Where a release's package lies in the catalogue folder, relative to it.
std::string PackagePath(const CatalogueRelease& release, const CataloguePackage& package);

}  // namespace vesker::service
