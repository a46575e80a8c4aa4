/*
 * Makes the data folder, loads or creates the client key in it, then opens PostgreSQL when a URL
 * is given, or otherwise the SQLite file in the folder. The key and the store are returned
 * together, and nothing is returned if any step fails.
 */
#include "service/field_store_open.h"

#include <filesystem>
#include <system_error>

#include "service/postgres_field_store.h"
#include "service/sqlite_field_store.h"

namespace vesker::service {

std::optional<FieldStorage> OpenFieldStore(const std::string& dataFolder, const std::optional<std::string>& databaseUrl,
                                           std::string& error) {
    std::error_code made;
    // An existing folder is not an error here.
    std::filesystem::create_directories(dataFolder, made);
    if (made) {
        error = "cannot make the data folder " + dataFolder + ": " + made.message();
        return std::nullopt;
    }
    // Adds a separator so names join properly: "data" gives "data/client.key".
    const std::string folder = dataFolder.ends_with('/') ? dataFolder : dataFolder + "/";
    std::optional<ClientHasher> clientKey = LoadClientKey(folder + kClientKeyFile, error);
    if (!clientKey) return std::nullopt;
    std::unique_ptr<FieldStore> store = databaseUrl ? OpenPostgresFieldStore(*databaseUrl, *clientKey, error)
                                                    : OpenSqliteFieldStore(folder + kFieldDatabaseFile, *clientKey, error);
    if (!store) return std::nullopt;
    return FieldStorage{std::move(*clientKey), std::move(store)};
}

}  // namespace vesker::service
