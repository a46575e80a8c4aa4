#pragma once

#include <memory>
#include <optional>
#include <string>

#include "service/client_key.h"
#include "service/field_store.h"

namespace vesker::service {

// The SQLite file of the field store in the data folder, when no database URL is given.
inline constexpr const char* kFieldDatabaseFile = "field.sqlite3";

// What the service keeps the field's data with: the key that hashes client ids, and the store.
struct FieldStorage {
    ClientHasher clientKey;
    std::unique_ptr<FieldStore> store;
};

// The client key of `dataFolder` (made on first start) and the store: the SQLite file in
// `dataFolder` (the folder is made when missing), or the PostgreSQL database at `databaseUrl`.
// Empty, with `error` saying why, when either cannot be used.
std::optional<FieldStorage> OpenFieldStore(const std::string& dataFolder, const std::optional<std::string>& databaseUrl,
                                           std::string& error);

}  // namespace vesker::service
