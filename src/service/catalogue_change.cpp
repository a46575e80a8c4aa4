/*
 * Applies one edit to a folder's catalogue while holding the folder's lock file, waiting for any
 * other holder.
 */
#include "service/catalogue_change.h"

#include <filesystem>
#include <optional>

#include "platform/run_lock.h"

namespace vesker::service {

ChangeResult ChangeCatalogue(const std::string& folder, const CatalogueEdit& edit, std::string& error) {
    platform::RunLock lock(folder + "/" + kCatalogueLockFile);
    // A failed lock is reported as a missing folder; the lock stays held until `lock` is
    // destroyed, after the write.
    if (!std::filesystem::is_directory(folder) || !lock.TakeWaiting()) {
        error = "no catalogue folder " + folder;
        return ChangeResult::Refused;
    }
    std::optional<Catalogue> catalogue = ReadCatalogue(folder, error);
    if (!catalogue || !edit(*catalogue, error)) return ChangeResult::Refused;
    return WriteCatalogue(folder, *catalogue, error) ? ChangeResult::Made : ChangeResult::NotWritten;
}

}  // namespace vesker::service
