#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vesker::service {

using SqlRow = std::vector<std::string>;

// One connection to the database under a field store, used by one thread at a time. Statements
// are written once for both databases: parameters are $1, $2, ... and every value goes in and
// comes out as text (NULL as empty text).
class SqlConnection {
public:
    virtual ~SqlConnection() = default;

    // Makes the connection usable again when it was lost; false, with `error`, when it cannot be.
    virtual bool Ready(std::string& error) = 0;
    // True when the last statement failed because the connection was lost.
    virtual bool Lost() const = 0;
    // Runs one statement; its rows go to `rows` when that is given.
    virtual bool Run(const std::string& sql, const std::vector<std::string>& parameters, std::vector<SqlRow>* rows,
                     std::string& error) = 0;
    // How many rows one INSERT should carry: a statement is worth more rows the more a round
    // trip to the database costs.
    virtual std::size_t RowsPerStatement() const = 0;
    // Starts a transaction that writes.
    virtual bool BeginWrite(std::string& error) = 0;
    // Starts a transaction that writes and that no other opener of the same database runs beside
    // (creating or upgrading the schema).
    virtual bool BeginSchemaChange(std::string& error) = 0;
};

// A connection of the type `Connection` opened on `where`; null, with `error`, on failure.
template <typename Connection>
std::unique_ptr<SqlConnection> OpenedConnection(const std::string& where, std::string& error) {
    auto connection = std::make_unique<Connection>();
    if (!connection->Open(where, error)) return nullptr;
    return connection;
}

}  // namespace vesker::service
