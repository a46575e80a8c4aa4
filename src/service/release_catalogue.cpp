/*
 * Reads and writes the release catalogue, a JSON file in a release folder, and finds releases and
 * packages in it. ordered_json keeps keys in insertion order, so the file lists fields in the
 * order written here. ReadCatalogue parses the whole file, and ReleaseFrom and PackageFrom require
 * every field except "resumed". Any JSON error fails the whole read, so a partly read catalogue is
 * never returned. WriteCatalogue builds the JSON and hands it to ReplaceFileAtomically. The
 * remaining functions look up releases, test file-name characters and build package paths.
 */
#include "service/release_catalogue.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"

namespace vesker::service {

namespace {

using Json = nlohmann::ordered_json;

Json PackageJson(const CataloguePackage& package) {
    return {{"file", package.fileName},
            {"from", package.fromVersion},
            {"length", package.length},
            {"md5", package.md5},
            {"sha256", package.sha256},
            {"signature", package.signature},
            {"statement", {{"text", package.statement.text}, {"signature", package.statement.signature}}}};
}

Json ReleaseJson(const CatalogueRelease& release) {
    Json packages = Json::array();
    for (const CataloguePackage& package : release.packages) packages.push_back(PackageJson(package));
    Json halt = nullptr;
    // An absent halt is written as null, and ReleaseFrom reads null back as no halt.
    if (release.halt) halt = {{"reason", release.halt->reason}, {"since", release.halt->since}};
    return {{"version", release.version},   {"channels", release.channels}, {"notes", release.notes},
            {"critical", release.critical}, {"rollout", release.rolloutPercent}, {"halt", halt},
            {"resumed", release.resumedAt}, {"packages", packages}};
}

CataloguePackage PackageFrom(const Json& json) {
    CataloguePackage package;
    package.fileName = json.at("file").get<std::string>();
    package.fromVersion = json.at("from").get<std::string>();
    package.length = json.at("length").get<std::uint64_t>();
    package.md5 = json.at("md5").get<std::string>();
    package.sha256 = json.at("sha256").get<std::string>();
    package.signature = json.at("signature").get<std::string>();
    package.statement.text = json.at("statement").at("text").get<std::string>();
    package.statement.signature = json.at("statement").at("signature").get<std::string>();
    return package;
}

CatalogueRelease ReleaseFrom(const Json& json) {
    CatalogueRelease release;
    release.version = json.at("version").get<std::string>();
    // channels must be a JSON array of strings, or get throws.
    release.channels = json.at("channels").get<std::vector<std::string>>();
    release.notes = json.at("notes").get<std::string>();
    release.critical = json.at("critical").get<bool>();
    release.rolloutPercent = json.at("rollout").get<double>();
    if (!json.at("halt").is_null())
        release.halt = ReleaseHalt{json.at("halt").at("reason").get<std::string>(), json.at("halt").at("since").get<std::string>()};
    // Catalogues written before resumes were dated have no "resumed".
    release.resumedAt = json.value("resumed", std::string());
    // Packages keep their file order, which the package lookups below depend on.
    for (const Json& package : json.at("packages")) release.packages.push_back(PackageFrom(package));
    return release;
}

}  // namespace

// When several packages are full, the first in catalogue order wins.
const CataloguePackage* CatalogueRelease::FullPackage() const {
    for (const CataloguePackage& package : packages)
        if (package.IsFull()) return &package;
    return nullptr;
}

// A differential matches only an exact fromVersion string. The result is nullptr when none
// matches.
const CataloguePackage* CatalogueRelease::DifferentialFrom(const std::string& installedVersion) const {
    for (const CataloguePackage& package : packages)
        if (!package.IsFull() && package.fromVersion == installedVersion) return &package;
    return nullptr;
}

CatalogueRelease* Catalogue::Find(const std::string& version) {
    for (CatalogueRelease& release : releases)
        if (release.version == version) return &release;
    return nullptr;
}

const CatalogueRelease* Catalogue::Find(const std::string& version) const {
    // Reuses the non-const search and returns the match as read-only.
    return const_cast<Catalogue*>(this)->Find(version);
}

std::optional<Catalogue> ReadCatalogue(const std::string& folder, std::string& error) {
    const std::string path = folder + "/" + kCatalogueFile;
    std::ifstream file(path, std::ios::binary);
    // Any open failure, missing file or not, is reported as no catalogue.
    if (!file) {
        error = "no catalogue in " + folder + " (vesker-release init makes one)";
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    try {
        const Json json = Json::parse(text.str());
        Catalogue catalogue;
        for (const Json& release : json.at("releases")) catalogue.releases.push_back(ReleaseFrom(release));
        return catalogue;
    } catch (const Json::exception& fault) {
        error = path + " does not read as a catalogue: " + fault.what();
        return std::nullopt;
    }
}

bool WriteCatalogue(const std::string& folder, const Catalogue& catalogue, std::string& error) {
    Json releases = Json::array();
    for (const CatalogueRelease& release : catalogue.releases) releases.push_back(ReleaseJson(release));
    const Json json = {{"releases", releases}};
    const std::string path = folder + "/" + kCatalogueFile;
    // The file gets two-space indentation and ends with a newline.
    if (!platform::ReplaceFileAtomically(path, json.dump(2) + "\n")) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool IsPlainName(const std::string& name) {
    // Names have 1 to 128 characters. A leading dot is refused, so "." and ".." are refused.
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_' || c == '+';
        if (!plain) return false;
    }
    return true;
}

std::string PackagePath(const CatalogueRelease& release, const CataloguePackage& package) {
    return std::string(kPackagesFolder) + "/" + release.version + "/" +
           (package.IsFull() ? "" : "from-" + package.fromVersion + "/") + package.fileName;
}

}  // namespace vesker::service
