#pragma once

#include <memory>
#include <string>

#include "service/client_key.h"
#include "service/field_store.h"
#include "service/sql_connection.h"

namespace vesker::service {

// The field store over an open connection (none: null, `error` as it is): creates or upgrades the schema, then checks that the
// store was filled with `clientKey` (a new store takes its fingerprint). Null, with `error`
// saying why, when the store cannot be used.
std::unique_ptr<FieldStore> OpenSqlFieldStore(std::unique_ptr<SqlConnection> connection, const ClientHasher& clientKey,
                                              std::string& error);

}  // namespace vesker::service
