#pragma once

#include <memory>
#include <string>

#include "service/client_key.h"
#include "service/field_store.h"
#include "service/sql_connection.h"

namespace vesker::service {

// A connection to the SQLite database file at `path` (made when missing), in WAL mode and waiting
// for a writer of another process rather than failing at once. Null, with `error`, on failure.
std::unique_ptr<SqlConnection> OpenSqliteConnection(const std::string& path, std::string& error);

// The field store in the SQLite database file at `path`, made with its schema when missing.
// Null, with `error` saying why, when it cannot be opened or was filled with another client key.
std::unique_ptr<FieldStore> OpenSqliteFieldStore(const std::string& path, const ClientHasher& clientKey,
                                                 std::string& error);

}  // namespace vesker::service
