#pragma once

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>

#include "service/release_catalogue.h"

namespace vesker {

// The catalogue a running service answers from. It is read again when its file changes (it is
// always replaced whole, so a read never sees half of it); a file that does not read keeps the
// last good catalogue in force.
class CatalogueSource {
public:
    explicit CatalogueSource(std::string folder) : folder_(std::move(folder)) {}

    // Reads the catalogue for the first time; false, with `error` saying why, when it cannot.
    bool Load(std::string& error);
    // The catalogue as it is now; readers keep what they were given for as long as they need it.
    std::shared_ptr<const service::Catalogue> Current();
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::mutex mutex_;
    std::shared_ptr<const service::Catalogue> catalogue_;
    struct stat seen_ {};
};

}  // namespace vesker
