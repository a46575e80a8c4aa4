/*
 * Runs the field store's SQL on a SQLite database file through the SqlConnection interface. Open
 * makes or opens the file and sets a busy wait for writers in other processes. It then switches
 * the journal to WAL, retrying while another opener holds the database, and relaxes syncing.
 * OpenSqliteFieldStore hands the connection to the shared SQL field store. Each distinct statement
 * text is prepared once and cached for the connection's life, then reset and rebound on each Run.
 * Inserts go one row per statement, so they all share one text and one prepared statement.
 */
#include "service/sqlite_field_store.h"

#include <sqlite3.h>

#include <chrono>
#include <map>
#include <thread>

#include "service/sql_field_store.h"

namespace vesker::service {

namespace {

// How long a write waits for another process's write to end.
constexpr int kBusyTimeoutMs = 10'000;
// This is the pause between tries of the WAL switch; the tries stop once kBusyTimeoutMs has
// passed.
constexpr auto kWalRetryPause = std::chrono::milliseconds(20);

class SqliteConnection final : public SqlConnection {
public:
    // Cached statements are finalised before the handle is closed, because SQLite does not close a
    // handle that still has unfinalised statements.
    ~SqliteConnection() override {
        for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }

    bool Open(const std::string& path, std::string& error) {
        // NOMUTEX leaves out SQLite's own locking of the handle; the connection is used by one
        // thread at a time.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            return Failed("cannot open the database " + path, error);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        std::vector<SqlRow> rows;
        if (!SwitchToWal(rows, error)) return false;
        if (rows.empty() || rows[0][0] != "wal") {
            error = "the database " + path + " cannot be put in WAL mode";
            return false;
        }
        // With WAL, NORMAL loses no committed batch on a crash of the process, only on power loss.
        return Run("PRAGMA synchronous = NORMAL", {}, nullptr, error);
    }

    // Switching to WAL takes the database whole, and SQLite answers "locked" at once, without its
    // busy wait, while another connection opens it at the same moment: the switch is tried again.
    bool SwitchToWal(std::vector<SqlRow>& rows, std::string& error) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
        for (;;) {
            rows.clear();
            if (Run("PRAGMA journal_mode = WAL", {}, &rows, error)) return true;
            // The mask keeps the primary result code of an extended one, so every busy or locked
            // variant is retried.
            const int code = sqlite3_errcode(db_) & 0xff;
            if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(kWalRetryPause);
        }
    }

    // A file connection is never lost, so there is nothing to remake and the store never retries a
    // first statement here.
    bool Ready(std::string&) override { return true; }
    bool Lost() const override { return false; }
    // In-process: one prepared statement run per row costs least.
    std::size_t RowsPerStatement() const override { return 1; }

    bool Run(const std::string& sql, const std::vector<std::string>& parameters, std::vector<SqlRow>* rows,
             std::string& error) override {
        sqlite3_stmt* statement = Prepared(sql, error);
        if (statement == nullptr) return false;
        // A cached statement may still hold the bindings and position of its last use.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            // Parameters are bound by name, and a $N that the statement does not use has index 0
            // and is skipped. SQLITE_TRANSIENT makes SQLite copy the text before the call returns.
            const int index = sqlite3_bind_parameter_index(statement, ("$" + std::to_string(i + 1)).c_str());
            if (index > 0 && sqlite3_bind_text(statement, index, parameters[i].data(),
                                               static_cast<int>(parameters[i].size()), SQLITE_TRANSIENT) != SQLITE_OK)
                return Failed(sql, error);
        }
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            if (rows != nullptr) rows->push_back(RowOf(statement));
        }
        // Any step result other than DONE fails the statement, including BUSY after the busy
        // timeout. The reset afterwards ends the statement's run so it holds no read on the
        // database between calls.
        const bool ok = step == SQLITE_DONE;
        if (!ok) Failed(sql, error);
        sqlite3_reset(statement);
        return ok;
    }

    bool BeginWrite(std::string& error) override { return Run("BEGIN IMMEDIATE", {}, nullptr, error); }
    // A write transaction of SQLite already excludes every other writer.
    bool BeginSchemaChange(std::string& error) override { return BeginWrite(error); }

private:
    bool Failed(const std::string& what, std::string& error) {
        error = what + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }

    sqlite3_stmt* Prepared(const std::string& sql, std::string& error) {
        // The cache is keyed by the full SQL text. A text that fails to prepare is not cached, so
        // it is prepared again on the next call.
        if (const auto known = statements_.find(sql); known != statements_.end()) return known->second;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
            Failed(sql, error);
            return nullptr;
        }
        statements_.emplace(sql, statement);
        return statement;
    }

    static SqlRow RowOf(sqlite3_stmt* statement) {
        SqlRow row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // A NULL column gives a null pointer and becomes empty text. The byte count keeps text
            // that contains zero bytes whole.
            row.emplace_back(text != nullptr ? std::string(text, sqlite3_column_bytes(statement, column)) : "");
        }
        return row;
    }

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqliteConnection(const std::string& path, std::string& error) {
    return OpenedConnection<SqliteConnection>(path, error);
}

std::unique_ptr<FieldStore> OpenSqliteFieldStore(const std::string& path, const ClientHasher& clientKey, std::string& error) {
    return OpenSqlFieldStore(OpenSqliteConnection(path, error), clientKey, error);
}

}  // namespace vesker::service
