/*
 * Implements SqlConnection over libpq for the PostgreSQL field store. Open connects and silences
 * server notices. Ready reconnects with PQreset when the link has dropped. Run sends one statement
 * with text parameters and collects the result fields as strings. BeginSchemaChange opens a
 * transaction and takes an advisory lock that PostgreSQL releases when that transaction ends. The
 * two factory functions build this connection and hand it on to the shared SQL store.
 */
#include "service/postgres_field_store.h"

#include <libpq-fe.h>

#include "service/sql_field_store.h"

namespace vesker::service {

namespace {

// The advisory lock that one opener at a time holds while it makes or upgrades the schema.
constexpr const char* kSchemaLockKey = "7206151722";

// Replaces libpq's default notice processor, which prints notices to standard error.
void IgnoreNotice(void*, const char*) {}

std::string TrimmedMessage(const char* message) {
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

class PostgresConnection final : public SqlConnection {
public:
    // PQconnectdb returns a connection object even when connecting fails, and the destructor frees
    // it in both cases.
    ~PostgresConnection() override { PQfinish(connection_); }

    bool Open(const std::string& url, std::string& error) {
        connection_ = PQconnectdb(url.c_str());
        if (PQstatus(connection_) != CONNECTION_OK) {
            error = "cannot connect to the database: " + TrimmedMessage(PQerrorMessage(connection_));
            return false;
        }
        PQsetNoticeProcessor(connection_, IgnoreNotice, nullptr);
        return true;
    }

    bool Ready(std::string& error) override {
        if (PQstatus(connection_) == CONNECTION_OK) return true;
        // PQreset closes the link and reconnects with the original parameters.
        PQreset(connection_);
        if (PQstatus(connection_) == CONNECTION_OK) return true;
        error = "the database is out of reach: " + TrimmedMessage(PQerrorMessage(connection_));
        return false;
    }

    bool Lost() const override { return PQstatus(connection_) != CONNECTION_OK; }

    // Well within the 65535 parameters of a statement.
    std::size_t RowsPerStatement() const override { return 500; }

    bool Run(const std::string& sql, const std::vector<std::string>& parameters, std::vector<SqlRow>* rows,
             std::string& error) override {
        std::vector<const char*> values;
        for (const std::string& parameter : parameters) values.push_back(parameter.c_str());
        // The unique_ptr with PQclear frees the result on every return path, including failure.
        const std::unique_ptr<PGresult, void (*)(PGresult*)> result(
            PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                         nullptr, 0),
            PQclear);
        const ExecStatusType status = PQresultStatus(result.get());
        // Statements that return no rows report COMMAND_OK, while queries report TUPLES_OK.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            error = sql + ": " + TrimmedMessage(PQerrorMessage(connection_));
            return false;
        }
        if (rows != nullptr) {
            for (int row = 0; row < PQntuples(result.get()); ++row) {
                SqlRow& fields = rows->emplace_back();
                for (int column = 0; column < PQnfields(result.get()); ++column)
                    fields.emplace_back(PQgetvalue(result.get(), row, column), PQgetlength(result.get(), row, column));
            }
        }
        return true;
    }

    bool BeginWrite(std::string& error) override { return Run("BEGIN", {}, nullptr, error); }

    bool BeginSchemaChange(std::string& error) override {
        if (!BeginWrite(error)) return false;
        // pg_advisory_xact_lock waits for any other holder, and it is released at COMMIT or
        // ROLLBACK with no explicit unlock.
        if (Run(std::string("SELECT pg_advisory_xact_lock(") + kSchemaLockKey + ")", {}, nullptr, error)) return true;
        std::string ignored;
        // The rollback ends the open transaction. Its own error is ignored, so the caller sees the
        // first error.
        Run("ROLLBACK", {}, nullptr, ignored);
        return false;
    }

private:
    PGconn* connection_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenPostgresConnection(const std::string& url, std::string& error) {
    return OpenedConnection<PostgresConnection>(url, error);
}

std::unique_ptr<FieldStore> OpenPostgresFieldStore(const std::string& url, const ClientHasher& clientKey, std::string& error) {
    return OpenSqlFieldStore(OpenPostgresConnection(url, error), clientKey, error);
}

}  // namespace vesker::service
