/*
 * Holds the catalogue in a shared pointer and reads it again when a stat of the catalogue file
 * shows a changed inode, device, size or modification time. Both methods hold the mutex, so
 * reloads are serialised.
 */
#include "catalogue_source.h"

#include <cstdio>

namespace vesker {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

bool CatalogueSource::Load(std::string& error) {
    std::lock_guard lock(mutex_);
    struct stat now {};
    // The stat is taken before reading, so a change made during the read shows as new on the next
    // Current and is read again.
    stat((folder_ + "/" + service::kCatalogueFile).c_str(), &now);
    std::optional<service::Catalogue> read = service::ReadCatalogue(folder_, error);
    if (!read) return false;
    catalogue_ = std::make_shared<const service::Catalogue>(std::move(*read));
    seen_ = now;
    return true;
}

std::shared_ptr<const service::Catalogue> CatalogueSource::Current() {
    std::lock_guard lock(mutex_);
    struct stat now {};
    // A failed stat keeps the catalogue as it is. After a failed read, seen_ is still updated, so
    // the bad file is not reread on every call until it changes again.
    if (stat((folder_ + "/" + service::kCatalogueFile).c_str(), &now) == 0 && !SameFile(now, seen_)) {
        std::string error;
        if (std::optional<service::Catalogue> read = service::ReadCatalogue(folder_, error)) {
            catalogue_ = std::make_shared<const service::Catalogue>(std::move(*read));
            std::fprintf(stderr, "catalogue read again: %zu releases\n", catalogue_->releases.size());
        } else {
            std::fprintf(stderr, "catalogue kept as it was: %s\n", error.c_str());
        }
        seen_ = now;
    }
    return catalogue_;
}

}  // namespace vesker
