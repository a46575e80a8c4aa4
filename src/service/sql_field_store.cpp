/*
 * Keeps the service's field data (each client's last check of a day, counts of all checks, and
 * install outcomes) in a SQL database reached through a SqlConnection, and answers tallies and
 * reports from it. OpenSqlFieldStore wraps a connection in SqlFieldStore and calls Open, which
 * runs the missing schema steps and pins the client-key fingerprint in one schema-change
 * transaction. Writes pass Record's row checks, then InWriteTransaction, which begins, writes and
 * commits or rolls back. Reads go through Read. One mutex serialises every transaction or read on
 * the single connection.
 */
#include "service/sql_field_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "service/field_rows.h"
#include "util/version_order.h"

namespace vesker::service {

namespace {

// Step i brings the schema from version i to i + 1. A later service appends steps and never
// changes those before, so every store upgrades in place. Written in the SQL both databases read.
const std::vector<std::vector<std::string>> kSchemaSteps = {
    {
        // The day's last check of each client.
        "CREATE TABLE check_clients (day TEXT NOT NULL, client TEXT NOT NULL, installed_version TEXT NOT NULL,"
        " channel TEXT NOT NULL, candidate TEXT NOT NULL, candidate_rollout DOUBLE PRECISION NOT NULL,"
        " offered TEXT NOT NULL, PRIMARY KEY (day, client))",
        // Every check, counted.
        "CREATE TABLE check_counts (day TEXT NOT NULL, installed_version TEXT NOT NULL, channel TEXT NOT NULL,"
        " offered TEXT NOT NULL, checks BIGINT NOT NULL, PRIMARY KEY (day, installed_version, channel, offered))",
        "CREATE TABLE outcomes (received_at TEXT NOT NULL, day TEXT NOT NULL, client TEXT NOT NULL,"
        " installed_version TEXT NOT NULL, offered_version TEXT NOT NULL, channel TEXT NOT NULL,"
        " package_type TEXT NOT NULL, outcome TEXT NOT NULL, setter_exit_code INTEGER NOT NULL,"
        " bytes_downloaded BIGINT NOT NULL, resumed INTEGER NOT NULL, stage_seconds TEXT NOT NULL)",
        "CREATE INDEX outcomes_by_version ON outcomes (offered_version, received_at)",
        "CREATE INDEX outcomes_by_day ON outcomes (day)",
    },
};

// These name the two meta rows: the schema version reached, as a decimal count of steps run, and
// the fingerprint of the client key that filled the store.
const std::string kSchemaVersionName = "schema_version";
const std::string kFingerprintName = "client_key_fingerprint";

// Seventeen significant digits let a double read back from the text as the same value, so a stored
// rollout keeps every bit.
std::string NumberText(double number) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", number);
    return text;
}

// A count above the largest signed 64-bit value is written as that value, so it never wraps to a
// negative number in the column.
std::string NumberText(std::uint64_t number) {
    // BIGINT is signed.
    return std::to_string(std::min<std::uint64_t>(number, std::numeric_limits<std::int64_t>::max()));
}

// Reads a count from text as the connection returns it. Text with no leading digits gives 0, as
// strtoull does.
std::uint64_t CountOf(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

// Newest first; versions that are the same in order keep a fixed order by their text.
bool NewerFirst(const std::string& a, const std::string& b) {
    if (IsNewerVersion(a, b)) return true;
    if (IsNewerVersion(b, a)) return false;
    return a < b;
}

// Holds the single connection and the mutex that guards it. Each public call takes the mutex for
// its own transaction or read, so callers on several threads never interleave statements on the
// connection.
class SqlFieldStore final : public FieldStore {
public:
    explicit SqlFieldStore(std::unique_ptr<SqlConnection> connection) : connection_(std::move(connection)) {}

    // Upgrading the schema and adopting the fingerprint share one schema-change transaction, so a
    // failure in either leaves neither committed. Ready is asked first so that a lost connection
    // is remade before the transaction begins.
    bool Open(const ClientHasher& clientKey, std::string& error) {
        std::lock_guard lock(mutex_);
        if (!connection_->Ready(error) || !connection_->BeginSchemaChange(error)) return false;
        return Finish(UpgradeSchema(error) && AdoptFingerprint(clientKey, error), error);
    }

    bool RecordChecks(const std::vector<CheckRow>& rows, std::string& error) override {
        return Record(rows, CheckRowProblem, "check", &SqlFieldStore::WriteChecks, error);
    }

    bool RecordOutcomes(const std::vector<OutcomeRow>& rows, std::string& error) override {
        return Record(rows, OutcomeRowProblem, "outcome", &SqlFieldStore::WriteOutcomes, error);
    }

    // Counts every outcome of `version` received at or after `sinceUtc`, and among them those that
    // are not "installed". COALESCE turns the NULL that SUM gives over no rows into 0. A failed
    // read, or a result that is not exactly one row, gives an empty tally and no error.
    OutcomeTally Tally(const std::string& version, const std::string& sinceUtc) override {
        std::vector<SqlRow> rows;
        if (!Read("SELECT COUNT(*), COALESCE(SUM(CASE WHEN outcome = 'installed' THEN 0 ELSE 1 END), 0)"
                  " FROM outcomes WHERE offered_version = $1 AND received_at >= $2",
                  {version, sinceUtc}, rows) ||
            rows.size() != 1)
            return {};
        return {CountOf(rows[0][0]), CountOf(rows[0][1])};
    }

    // Builds each release's figures from three grouped reads over the day range. They are keyed by
    // version in a map, so a release seen in any read gets exactly one entry. A read that fails
    // leaves its figures at their defaults, and the report is still returned.
    FieldReport Report(const std::string& firstDay, const std::string& lastDay) override {
        FieldReport report{firstDay, lastDay, {}, {}};
        std::map<std::string, ReleaseFigures> releases;
        std::vector<SqlRow> rows;
        const std::string inDays = " WHERE day >= $1 AND day <= $2";
        const auto read = [&](const std::string& sql) { return Read(sql, {firstDay, lastDay}, rows); };
        const auto release = [&](const std::string& version) -> ReleaseFigures& {
            ReleaseFigures& figures = releases[version];
            figures.version = version;
            return figures;
        };
        // check_clients keeps one row per client and day, so COUNT(DISTINCT client) counts a
        // client once however many days of the range it checked in. Empty candidates are left out
        // so no release named by empty text appears.
        if (read("SELECT candidate, COUNT(DISTINCT client) FROM check_clients" + inDays +
                 " AND candidate <> '' GROUP BY candidate")) {
            for (const SqlRow& row : rows) release(row[0]).checked = CountOf(row[1]);
        }
        if (read("SELECT offered, COUNT(DISTINCT client) FROM check_clients" + inDays +
                 " AND offered <> '' GROUP BY offered")) {
            for (const SqlRow& row : rows) release(row[0]).offered = CountOf(row[1]);
        }
        // Every outcome text other than "installed" is summed separately as a failure reason, e.g.
        // two rows of one version with different failure outcomes give two keys in failedByReason.
        if (read("SELECT offered_version, outcome, COUNT(*) FROM outcomes" + inDays +
                 " AND offered_version <> '' GROUP BY offered_version, outcome")) {
            for (const SqlRow& row : rows) {
                ReleaseFigures& figures = release(row[0]);
                if (row[1] == "installed") figures.installed += CountOf(row[2]);
                else figures.failedByReason[row[1]] += CountOf(row[2]);
            }
        }
        for (auto& [version, figures] : releases) report.releases.push_back(std::move(figures));
        // The releases end up newest first.
        std::sort(report.releases.begin(), report.releases.end(),
                  [](const ReleaseFigures& a, const ReleaseFigures& b) { return NewerFirst(a.version, b.version); });
        report.days = VersionDays(inDays, firstDay, lastDay);
        return report;
    }

    bool RemoveBefore(const std::string& day, std::string& error) override {
        // The day is validated inside a check row with a placeholder client and empty fields, so a
        // day that a check row would refuse is refused here before anything is deleted.
        if (const std::string problem = CheckRowProblem({day, "-", "", "", "", 0, ""}); !problem.empty()) {
            error = problem;
            return false;
        }
        return InWriteTransaction(
            [&] {
                // All three tables are pruned in one write transaction, so a failure on any table
                // rolls back the deletes already made on the others.
                for (const char* table : {"check_clients", "check_counts", "outcomes"}) {
                    if (!connection_->Run(std::string("DELETE FROM ") + table + " WHERE day < $1", {day}, nullptr, error))
                        return false;
                }
                return true;
            },
            error);
    }

private:
    // Writes the batch in one transaction; nothing of it when one of its rows is unfit.
    template <typename Row>
    bool Record(const std::vector<Row>& rows, std::string (*problemOf)(const Row&), const char* what,
                bool (SqlFieldStore::*write)(const std::vector<Row>&, std::string&), std::string& error) {
        // Every row is validated before anything is written. The error names the first unfit row
        // counting from 1, e.g. "outcome 3 of the batch: …". An empty batch then returns true
        // without opening a transaction.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (const std::string problem = problemOf(rows[i]); !problem.empty()) {
                error = std::string(what) + " " + std::to_string(i + 1) + " of the batch: " + problem +
                        "; nothing of the batch was written";
                return false;
            }
        }
        if (rows.empty()) return true;
        return InWriteTransaction([&] { return (this->*write)(rows, error); }, error);
    }

    // Ends the transaction under way: committed when `ok`, else rolled back.
    bool Finish(bool ok, std::string& error) {
        // A failed COMMIT leaves its message in `error`. The ROLLBACK's own message goes to
        // `ignored` so it never replaces that first error. The rollback runs both when `ok` is
        // false and when the commit itself failed.
        std::string ignored;
        if (ok && connection_->Run("COMMIT", {}, nullptr, error)) return true;
        connection_->Run("ROLLBACK", {}, nullptr, ignored);
        return false;
    }

    // Runs the first statement of a call. A connection lost since the last call shows there, and
    // is made again once.
    bool FirstStatement(const std::function<bool()>& statement, std::string& error) {
        if (!connection_->Ready(error)) return false;
        if (statement()) return true;
        // Only the first statement is retried: it has changed nothing yet, so running it again
        // after reconnecting cannot apply anything twice. A failure while the connection is still
        // up is returned as it is.
        return connection_->Lost() && connection_->Ready(error) && statement();
    }

    // Begins the write as the call's first statement, then runs `work` and commits only when it
    // returned true. Any false from `work` rolls back everything it did.
    bool InWriteTransaction(const std::function<bool()>& work, std::string& error) {
        std::lock_guard lock(mutex_);
        if (!FirstStatement([&] { return connection_->BeginWrite(error); }, error)) return false;
        return Finish(work(), error);
    }

    // A read for a call that has no error to give: a failure is a line on standard error.
    bool Read(const std::string& sql, const std::vector<std::string>& parameters, std::vector<SqlRow>& rows) {
        std::lock_guard lock(mutex_);
        // Rows are emptied before the read and again after a failure, so a caller that ignores the
        // result still sees no partial or stale rows.
        rows.clear();
        std::string error;
        if (FirstStatement([&] { return connection_->Run(sql, parameters, &rows, error); }, error)) return true;
        std::fprintf(stderr, "field store: %s\n", error.c_str());
        rows.clear();
        return false;
    }

    // The value of `name` in the meta table, none when it has none.
    bool MetaValue(const std::string& name, std::optional<std::string>& value, std::string& error) {
        std::vector<SqlRow> rows;
        // A missing row and a failed statement differ: the first gives true with no value, the
        // second gives false with `error`.
        if (!connection_->Run("SELECT value FROM meta WHERE name = $1", {name}, &rows, error)) return false;
        value = rows.empty() ? std::nullopt : std::optional(rows[0][0]);
        return true;
    }

    bool SetMetaValue(const std::string& name, const std::string& value, std::string& error) {
        // Upsert by name, so the same call both creates and replaces a meta value.
        return connection_->Run("INSERT INTO meta (name, value) VALUES ($1, $2)"
                                " ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                                {name, value}, nullptr, error);
    }

    bool UpgradeSchema(std::string& error) {
        // The meta table is made outside the numbered steps, so the version can be read from a
        // store of any age, including a new one.
        if (!connection_->Run("CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)", {},
                              nullptr, error))
            return false;
        std::optional<std::string> versionText;
        if (!MetaValue(kSchemaVersionName, versionText, error)) return false;
        // Example: a new store has no version row, so version is 0 and every listed step runs.
        // With one step listed, the version row then becomes "1". A store already at
        // kSchemaSteps.size() runs no step and writes no meta row.
        const std::size_t version = versionText ? CountOf(*versionText) : 0;
        if (version > kSchemaSteps.size()) {
            error = "this store has schema version " + *versionText + ", newer than this service knows (" +
                    std::to_string(kSchemaSteps.size()) + "): a later service made it";
            return false;
        }
        for (std::size_t step = version; step < kSchemaSteps.size(); ++step) {
            for (const std::string& statement : kSchemaSteps[step]) {
                if (!connection_->Run(statement, {}, nullptr, error)) return false;
            }
        }
        return version == kSchemaSteps.size() || SetMetaValue(kSchemaVersionName, std::to_string(kSchemaSteps.size()), error);
    }

    // The first open of a store records the key's fingerprint. Every later open must present the
    // same fingerprint, or Open fails and its transaction rolls back.
    bool AdoptFingerprint(const ClientHasher& clientKey, std::string& error) {
        std::optional<std::string> stored;
        if (!MetaValue(kFingerprintName, stored, error)) return false;
        if (!stored) return SetMetaValue(kFingerprintName, clientKey.Fingerprint(), error);
        if (*stored == clientKey.Fingerprint()) return true;
        error = "this store was filled with another client key; copy " + clientKey.KeyFile() +
                " from the instance that made it";
        return false;
    }

    // Within a batch, a later check of the same day and client overwrites the earlier pointer, so
    // the last in batch order is kept. Counts are summed per key. The maps also fix the order in
    // which rows are inserted.
    bool WriteChecks(const std::vector<CheckRow>& rows, std::string& error) {
        // The day's last check of a client is the one kept; every check is counted. A statement
        // then never meets the same key twice.
        std::map<std::pair<std::string, std::string>, const CheckRow*> lastOfClient;
        std::map<std::tuple<std::string, std::string, std::string, std::string>, std::uint64_t> counts;
        for (const CheckRow& row : rows) {
            lastOfClient[{row.day, row.client}] = &row;
            ++counts[{row.day, row.installedVersion, row.channel, row.offered}];
        }
        std::vector<SqlRow> clientRows;
        for (const auto& [key, row] : lastOfClient) {
            clientRows.push_back({row->day, row->client, row->installedVersion, row->channel, row->candidate,
                                  NumberText(row->candidateRollout), row->offered});
        }
        std::vector<SqlRow> countRows;
        for (const auto& [key, count] : counts) {
            const auto& [day, installedVersion, channel, offered] = key;
            countRows.push_back({day, installedVersion, channel, offered, NumberText(count)});
        }
        // The client upsert replaces the stored row with the batch's kept check, while the count
        // upsert adds the batch's count to the stored one. Both run inside the caller's
        // transaction, so a failure of the second undoes the first.
        return InsertRows("INSERT INTO check_clients (day, client, installed_version, channel, candidate,"
                          " candidate_rollout, offered)",
                          " ON CONFLICT (day, client) DO UPDATE SET installed_version = excluded.installed_version,"
                          " channel = excluded.channel, candidate = excluded.candidate,"
                          " candidate_rollout = excluded.candidate_rollout, offered = excluded.offered",
                          clientRows, error) &&
               InsertRows("INSERT INTO check_counts (day, installed_version, channel, offered, checks)",
                          " ON CONFLICT (day, installed_version, channel, offered)"
                          " DO UPDATE SET checks = check_counts.checks + excluded.checks",
                          countRows, error);
    }

    bool WriteOutcomes(const std::vector<OutcomeRow>& rows, std::string& error) {
        std::vector<SqlRow> values;
        for (const OutcomeRow& row : rows) {
            // The day column is DayOf the received time, resumed is written as "1" or "0", and the
            // stage timings are stored as one JSON text.
            values.push_back({row.receivedAt, DayOf(row.receivedAt), row.client, row.installedVersion,
                              row.offeredVersion, row.channel, row.packageType, row.outcome,
                              std::to_string(row.setterExitCode), NumberText(row.bytesDownloaded),
                              row.resumed ? "1" : "0", nlohmann::json(row.stageSeconds).dump()});
        }
        return InsertRows("INSERT INTO outcomes (received_at, day, client, installed_version, offered_version, channel,"
                          " package_type, outcome, setter_exit_code, bytes_downloaded, resumed, stage_seconds)",
                          "", values, error);
    }

    // Runs `head` VALUES (...), (...) `tail` over the rows, as many rows per statement as the
    // connection takes, so a batch costs few round trips to a database server.
    bool InsertRows(const std::string& head, const std::string& tail, const std::vector<SqlRow>& rows,
                    std::string& error) {
        // At least one row goes in each statement, so a connection answering 0 cannot stop the
        // loop from advancing.
        const std::size_t perStatement = std::max<std::size_t>(1, connection_->RowsPerStatement());
        for (std::size_t first = 0; first < rows.size(); first += perStatement) {
            const std::size_t end = std::min(rows.size(), first + perStatement);
            std::string sql = head + " VALUES ";
            std::vector<std::string> parameters;
            for (std::size_t row = first; row < end; ++row) {
                sql += row == first ? "(" : ", (";
                for (std::size_t column = 0; column < rows[row].size(); ++column) {
                    parameters.push_back(rows[row][column]);
                    // Parameters are numbered afresh in each statement. Example: with 3 rows per
                    // statement and 7 rows, statements carry 3, 3 and 1 rows. For rows of 7
                    // columns, the second row of a statement takes $8 to $14.
                    sql += (column == 0 ? "$" : ", $") + std::to_string(parameters.size());
                }
                sql += ")";
            }
            if (!connection_->Run(sql + tail, parameters, nullptr, error)) return false;
        }
        return true;
    }

    // Per day, each installed version with its clients and share, and each candidate with its
    // highest rollout; a day's versions in version order.
    std::vector<VersionDay> VersionDays(const std::string& inDays, const std::string& firstDay,
                                        const std::string& lastDay) {
        // Keyed by day, then by version, so days come out in text order. One entry collects both
        // the client count and the rollout of a version on that day.
        std::map<std::string, std::map<std::string, VersionDay>> days;
        const auto versionDay = [&](const std::string& day, const std::string& version) -> VersionDay& {
            VersionDay& entry = days[day][version];
            entry.day = day;
            entry.version = version;
            return entry;
        };
        std::vector<SqlRow> rows;
        // Counting check_clients rows per day and installed version gives the number of clients,
        // since a client has one row per day.
        if (Read("SELECT day, installed_version, COUNT(*) FROM check_clients" + inDays + " GROUP BY day, installed_version",
                 {firstDay, lastDay}, rows)) {
            for (const SqlRow& row : rows) versionDay(row[0], row[1]).clients = CountOf(row[2]);
        }
        if (Read("SELECT day, candidate, MAX(candidate_rollout) FROM check_clients" + inDays +
                     " AND candidate <> '' GROUP BY day, candidate",
                 {firstDay, lastDay}, rows)) {
            // This is the highest rollout any client was offered for the candidate that day. A
            // candidate that no client had installed still gets an entry, with 0 clients.
            for (const SqlRow& row : rows) versionDay(row[0], row[1]).rolloutPercent = std::strtod(row[2].c_str(), nullptr);
        }
        std::vector<VersionDay> result;
        for (auto& [day, versions] : days) {
            std::uint64_t dayClients = 0;
            for (const auto& [version, entry] : versions) dayClients += entry.clients;
            const std::size_t first = result.size();
            for (auto& [version, entry] : versions) {
                // The share of the day's clients, e.g. 30 of 120 gives 0.25. A day whose entries
                // have no clients, only candidates, gets shares of 0 rather than a division by
                // zero.
                entry.installedShare = dayClients == 0 ? 0 : static_cast<double>(entry.clients) / dayClients;
                result.push_back(std::move(entry));
            }
            // Only this day's slice is sorted, and it runs oldest version first because the
            // comparator gets its arguments swapped.
            std::sort(result.begin() + first, result.end(),
                      [](const VersionDay& a, const VersionDay& b) { return NewerFirst(b.version, a.version); });
        }
        return result;
    }

    std::mutex mutex_;
    std::unique_ptr<SqlConnection> connection_;
};

}  // namespace

std::unique_ptr<FieldStore> OpenSqlFieldStore(std::unique_ptr<SqlConnection> connection, const ClientHasher& clientKey,
                                              std::string& error) {
    // A null connection means its opener failed. The opener's `error` is kept and null is
    // returned.
    if (!connection) return nullptr;
    auto store = std::make_unique<SqlFieldStore>(std::move(connection));
    if (!store->Open(clientKey, error)) return nullptr;
    return store;
}

}  // namespace vesker::service
