#pragma once

#include <functional>
#include <string>

#include "service/release_catalogue.h"

namespace vesker::service {

enum class ChangeResult {
    Made,        // the changed catalogue is written
    Refused,     // no catalogue to change, or the change refused: it is as it was
    NotWritten,  // the change could not be written: it is as it was
};

// A change to the catalogue of `folder`: it decides on the catalogue read under the folder's
// lock; false (with `error` saying why, or left empty) leaves it as it was.
using CatalogueEdit = std::function<bool(Catalogue& catalogue, std::string& error)>;

// Reads the catalogue under its lock (<folder>/.lock, held by whoever changes it: vesker-release,
// a service halting a release), lets `edit` change it and writes it back whole, so that changes
// made at the same time take turns and none is lost.
ChangeResult ChangeCatalogue(const std::string& folder, const CatalogueEdit& edit, std::string& error);

// The lock file's name in a catalogue folder.
inline constexpr const char* kCatalogueLockFile = ".lock";

}  // namespace vesker::service
