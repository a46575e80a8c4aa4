#pragma once

#include <memory>
#include <string>

#include "service/client_key.h"
#include "service/field_store.h"
#include "service/sql_connection.h"

namespace vesker::service {

// A connection to the PostgreSQL database at `url` ("postgresql://user@host:port/database").
// A connection lost later is made again on the next use. Null, with `error`, on failure.
std::unique_ptr<SqlConnection> OpenPostgresConnection(const std::string& url, std::string& error);

// The field store in the PostgreSQL database at `url`, shared by every instance that opens it
// with the same client key; its schema is made by the first. Null, with `error` saying why, when
// it cannot be reached or was filled with another client key.
std::unique_ptr<FieldStore> OpenPostgresFieldStore(const std::string& url, const ClientHasher& clientKey,
                                                   std::string& error);

}  // namespace vesker::service
