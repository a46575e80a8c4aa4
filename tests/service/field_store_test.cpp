/*
 * Runs one suite of tests against both field stores, a SQLite file and a PostgreSQL database,
 * through the FieldStore interface, then inspects their tables with plain SQL on a second
 * connection. Fill writes a fixed set of checks and outcomes, and the report, tally and removal
 * tests read those rows back, so their expected figures follow from them. The recorder tests drive
 * FieldRecorder from several threads and against a table that cannot be written. They check that
 * it batches rows, writes what is left on Stop and bounds what it keeps. The last tests cover a
 * Postgres store connecting again and OpenFieldStore making its data folder, key file and
 * database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>

#include "service/field_recorder.h"
#include "service/field_store_open.h"
#include "service/postgres_field_store.h"
#include "service/sqlite_field_store.h"
#include "support/child_process.h"
#include "support/postgres_cluster.h"
#include "support/scratch_folder.h"

namespace vesker::service {
namespace {

using test::PostgresCluster;
using test::ScratchFolder;

// The key path given to every hasher; a store opened with another key must name this path in its
// refusal, as the reopen test checks.
constexpr const char* kKeyFile = "/srv/vesker/client.key";

// A hasher whose key has every byte set to fill, so KeyOf(1) and KeyOf(2) are two distinct keys
// and the same fill always gives the same key.
ClientHasher KeyOf(unsigned char fill) {
    ClientHasher::Key key{};
    key.fill(fill);
    return ClientHasher(key, kKeyFile);
}

// Builds a check row in the field order day, client, installed version, channel, candidate,
// rollout percent, offered version; the channel is always stable, and an empty candidate or
// offered means none.
CheckRow Check(const std::string& day, const std::string& client, const std::string& installed,
               const std::string& candidate = "", double rollout = 0, const std::string& offered = "") {
    return {day, client, installed, "stable", candidate, rollout, offered};
}

// An outcome row with fixed installed version, channel, package type and stage times, leaving the
// moment, client, offered version and outcome word to the caller.
OutcomeRow Outcome(const std::string& receivedAt, const std::string& client, const std::string& offered,
                   const std::string& outcome) {
    OutcomeRow row;
    row.receivedAt = receivedAt;
    row.client = client;
    row.installedVersion = "3.0";
    row.offeredVersion = offered;
    row.channel = "stable";
    row.packageType = "full";
    row.outcome = outcome;
    row.stageSeconds = {{"download", 1.5}, {"install", 0.25}};
    return row;
}

// Flattens a release's figures into one comparable string, appending each failure reason and its
// count in the map's iteration order.
std::string Line(const ReleaseFigures& release) {
    std::string line = release.version + " checked " + std::to_string(release.checked) + " offered " +
                       std::to_string(release.offered) + " installed " + std::to_string(release.installed);
    for (const auto& [reason, count] : release.failedByReason) line += " " + reason + " " + std::to_string(count);
    return line;
}

// The share gets three decimals and the rollout %g, so a rollout of -1 reads "-1" and 10 reads
// "10" with no trailing zeros.
std::string Line(const VersionDay& day) {
    char share[16];
    std::snprintf(share, sizeof share, "%.3f", day.installedShare);
    char rollout[16];
    std::snprintf(rollout, sizeof rollout, "%g", day.rolloutPercent);
    return day.day + " " + day.version + " clients " + std::to_string(day.clients) + " share " + share + " rollout " +
           rollout;
}

// Turns report entries into lines so a whole list compares with one EXPECT_EQ and prints readably
// when it differs.
template <typename Item>
std::vector<std::string> Lines(const std::vector<Item>& items) {
    std::vector<std::string> lines;
    for (const Item& item : items) lines.push_back(Line(item));
    return lines;
}

// Three days of a rollout of 3.10 to clients of 3.0 and 3.9; the report reads the first two.
void Fill(FieldStore& store) {
    std::string error;
    // The fourth client already runs 3.10 and gets no candidate; c5's third-day check lies outside
    // the two days the report reads but is still there after RemoveBefore.
    ASSERT_TRUE(store.RecordChecks(
        {
            Check("2026-12-01", "c1", "3.0", "3.10", 5, "3.10"),
            Check("2026-12-01", "c2", "3.0", "3.10", 5),
            Check("2026-12-01", "c3", "3.9", "3.10", 10),
            Check("2026-12-01", "c4", "3.10"),
            Check("2026-12-02", "c1", "3.10"),
            Check("2026-12-02", "c2", "3.0", "3.10", 25, "3.10"),
            Check("2026-12-02", "c3", "3.9", "3.10", 25, "3.10"),
            Check("2026-12-03", "c5", "3.0", "3.11", 1, "3.11"),
        },
        error))
        << error;
    // c9's outcome falls one second before the first check day, so the report leaves it out while
    // an unbounded tally counts it; installed counts as success, while download and nodisk count
    // as failures in the figures below.
    ASSERT_TRUE(store.RecordOutcomes(
        {
            Outcome("2026-11-30T23:59:59Z", "c9", "3.10", "installed"),
            Outcome("2026-12-01T10:00:00Z", "c1", "3.10", "installed"),
            Outcome("2026-12-01T11:00:00Z", "c4", "3.9.5", "nodisk"),
            Outcome("2026-12-02T08:00:00Z", "c2", "3.10", "download"),
            Outcome("2026-12-02T09:00:00Z", "c3", "3.10", "download"),
            Outcome("2026-12-03T09:00:00Z", "c5", "3.11", "install"),
        },
        error))
        << error;
}

// Each store under the same tests: a SQLite file in a scratch folder, and a database of a
// PostgreSQL cluster started for the test.
class FieldStoreTest : public testing::TestWithParam<std::string> {
protected:
    // Only the postgres parameter needs setup: each test gets its own cluster and a fresh database
    // named field, and is skipped when the server binaries are absent; the SQLite store uses the
    // fixture's own scratch folder.
    void SetUp() override {
        if (GetParam() != "postgres") return;
        if (!PostgresCluster::Installed())
            GTEST_SKIP() << "PostgreSQL 15 is not installed (" << PostgresCluster::kBinaries << ")";
        cluster_ = std::make_unique<PostgresCluster>();
        url_ = cluster_->NewDatabase("field");
    }

    // Opens the store under test with the given key, leaving any refusal in error; every call
    // reaches the same data, so a second Open reopens what the first filled.
    std::unique_ptr<FieldStore> Open(const ClientHasher& key, std::string& error) {
        return GetParam() == "postgres" ? OpenPostgresFieldStore(url_, key, error)
                                        : OpenSqliteFieldStore(folder_ / "field.sqlite3", key, error);
    }

    // The usual open with key 1; it uses EXPECT rather than ASSERT because the helper returns a
    // value, so callers ASSERT on the pointer themselves.
    std::unique_ptr<FieldStore> Open() {
        std::string error;
        std::unique_ptr<FieldStore> store = Open(KeyOf(1), error);
        EXPECT_TRUE(store) << error;
        return store;
    }

    // The rows of a query on the store's database, each as its columns joined by "|".
    std::vector<std::string> Rows(const std::string& sql) {
        std::string error;
        // A connection of its own, apart from the store's, so the checks read the database as
        // written; statements without result rows, such as the UPDATE and ALTER TABLE ones below,
        // give an empty list.
        std::unique_ptr<SqlConnection> connection = GetParam() == "postgres"
                                                        ? OpenPostgresConnection(url_, error)
                                                        : OpenSqliteConnection(folder_ / "field.sqlite3", error);
        std::vector<SqlRow> rows;
        EXPECT_TRUE(connection && connection->Run(sql, {}, &rows, error)) << error;
        std::vector<std::string> lines;
        for (const SqlRow& row : rows) {
            std::string line;
            // An empty column still takes its separator, so a row with no candidate or offer ends
            // in "||".
            for (const std::string& column : row) line += (line.empty() ? "" : "|") + column;
            lines.push_back(line);
        }
        return lines;
    }

    ScratchFolder folder_;
    std::unique_ptr<PostgresCluster> cluster_;
    std::string url_;
};

TEST_P(FieldStoreTest, AClientsLastCheckOfADayIsKeptAndEveryCheckCounted) {
    const std::unique_ptr<FieldStore> store = Open();
    ASSERT_TRUE(store);
    std::string error;
    // c1's two checks on one day keep only the later, offered one in check_clients, while
    // check_counts counts both under their own offered value; the later batch likewise replaces
    // c2's earlier row for that day.
    ASSERT_TRUE(store->RecordChecks({Check("2026-12-01", "c1", "3.0", "3.10", 5),
                                     Check("2026-12-01", "c1", "3.0", "3.10", 5, "3.10"),
                                     Check("2026-12-01", "c2", "3.0"), Check("2026-12-02", "c1", "3.10")},
                                    error))
        << error;
    ASSERT_TRUE(store->RecordChecks({Check("2026-12-01", "c2", "3.0", "3.10", 20, "3.10")}, error)) << error;
    EXPECT_EQ(Rows("SELECT day, client, installed_version, candidate, offered FROM check_clients ORDER BY day, client"),
              (std::vector<std::string>{"2026-12-01|c1|3.0|3.10|3.10", "2026-12-01|c2|3.0|3.10|3.10",
                                        "2026-12-02|c1|3.10||"}));
    // Grouped by day, installed version, channel and offered: on day one the two unoffered checks
    // (c1's first, c2's first) make 2 and the two offered ones (c1's second, c2's later batch)
    // make 2; the empty offer sorts first.
    EXPECT_EQ(Rows("SELECT day, installed_version, channel, offered, checks FROM check_counts"
                   " ORDER BY day, installed_version, offered"),
              (std::vector<std::string>{"2026-12-01|3.0|stable||2", "2026-12-01|3.0|stable|3.10|2",
                                        "2026-12-02|3.10|stable||1"}));

    // A batch larger than one statement takes, a client's second check in it.
    std::vector<CheckRow> many;
    // 1001 clients, then m0 again: check_clients keeps 1000 rows on 3.0 (m1 to m1000) and one on
    // 3.10, while check_counts sums all 1002 checks.
    for (int i = 0; i < 1001; ++i) many.push_back(Check("2026-12-03", "m" + std::to_string(i), "3.0"));
    many.push_back(Check("2026-12-03", "m0", "3.10"));
    ASSERT_TRUE(store->RecordChecks(many, error)) << error;
    EXPECT_EQ(Rows("SELECT installed_version, COUNT(*) FROM check_clients WHERE day = '2026-12-03'"
                   " GROUP BY installed_version ORDER BY installed_version"),
              (std::vector<std::string>{"3.0|1000", "3.10|1"}));
    EXPECT_EQ(Rows("SELECT SUM(checks) FROM check_counts WHERE day = '2026-12-03'"), std::vector<std::string>{"1002"});
}

TEST_P(FieldStoreTest, ABatchWithAnUnfitRowWritesNothing) {
    const std::unique_ptr<FieldStore> store = Open();
    ASSERT_TRUE(store);
    std::string error;
    // The second check's day lacks a leading zero; rows are numbered from 1 in the message, and
    // the valid first row must not land either.
    EXPECT_FALSE(store->RecordChecks({Check("2026-12-01", "c1", "3.0"), Check("2026-12-1", "c2", "3.0")}, error));
    EXPECT_EQ(error, "check 2 of the batch: the day \"2026-12-1\" is not YYYY-MM-DD; nothing of the batch was written");
    EXPECT_FALSE(store->RecordChecks({Check("2026-12-01", "c1", "3.0"), Check("2026-12-01", "", "3.0")}, error));
    // A received moment not in the T-and-seconds form is refused, as are an empty outcome word and
    // a RemoveBefore day that is no date.
    EXPECT_FALSE(store->RecordOutcomes(
        {Outcome("2026-12-01T10:00:00Z", "c1", "3.10", "installed"), Outcome("2026-12-01 10:00", "c2", "3.10", "post")},
        error));
    EXPECT_NE(error.find("outcome 2 of the batch"), std::string::npos) << error;
    EXPECT_FALSE(store->RecordOutcomes({Outcome("2026-12-01T10:00:00Z", "c1", "3.10", "")}, error));
    EXPECT_FALSE(store->RemoveBefore("yesterday", error));
    // Every table is still empty, so each refused batch left no row behind, its fit first row
    // included.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM check_clients"), std::vector<std::string>{"0"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM check_counts"), std::vector<std::string>{"0"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM outcomes"), std::vector<std::string>{"0"});
}

TEST_P(FieldStoreTest, TheReportCountsClientsOnceNewestReleaseFirst) {
    const std::unique_ptr<FieldStore> store = Open();
    ASSERT_TRUE(store);
    Fill(*store);
    // Reads the first two days only, so c5's third-day check and c9's earlier outcome stay out.
    const FieldReport report = store->Report("2026-12-01", "2026-12-02");
    EXPECT_EQ(report.firstDay, "2026-12-01");
    EXPECT_EQ(report.lastDay, "2026-12-02");
    // 3.10 was checked by c1, c2 and c3, each counted once over both days. It was offered to c1 on
    // day one and to c2 and c3 on day two, installed by c1, and failed in download for c2 and c3.
    // 3.9.5 comes from c4's nodisk outcome alone and sorts after 3.10 as the older version.
    EXPECT_EQ(Lines(report.releases), (std::vector<std::string>{
                                          "3.10 checked 3 offered 3 installed 1 download 2",
                                          "3.9.5 checked 0 offered 0 installed 0 nodisk 1",
                                      }));
    // Day one has four clients, so 2 on 3.0 is 0.500; day two has three, each 0.333. Versions sort
    // numerically (3.9 before 3.10), and rollout is -1 on versions no check named as candidate.
    // 3.10 shows 10 on day one, where checks named it with 5, 5 and 10, and 25 on day two.
    EXPECT_EQ(Lines(report.days), (std::vector<std::string>{
                                      "2026-12-01 3.0 clients 2 share 0.500 rollout -1",
                                      "2026-12-01 3.9 clients 1 share 0.250 rollout -1",
                                      "2026-12-01 3.10 clients 1 share 0.250 rollout 10",
                                      "2026-12-02 3.0 clients 1 share 0.333 rollout -1",
                                      "2026-12-02 3.9 clients 1 share 0.333 rollout -1",
                                      "2026-12-02 3.10 clients 1 share 0.333 rollout 25",
                                  }));
    // A span with no rows gives empty lists rather than an error.
    const FieldReport empty = store->Report("2027-01-01", "2027-01-31");
    EXPECT_TRUE(empty.releases.empty());
    EXPECT_TRUE(empty.days.empty());
}

TEST_P(FieldStoreTest, TheTallyCountsAReleasesOutcomesSinceAMoment) {
    const std::unique_ptr<FieldStore> store = Open();
    ASSERT_TRUE(store);
    Fill(*store);
    struct Case {
        const char* version;
        const char* since;
        std::uint64_t total;
        std::uint64_t failed;
    };
    // 3.10 has four outcomes: c9 and c1 installed, c2 and c3 download. Since is inclusive: from
    // c1's exact moment gives 3, one second after c2's leaves only c3's. An empty since counts
    // all, and an unknown version counts nothing.
    for (const Case& c : std::vector<Case>{{"3.10", "", 4, 2},
                                           {"3.10", "2026-12-01T10:00:00Z", 3, 2},
                                           {"3.10", "2026-12-02T08:00:01Z", 1, 1},
                                           {"3.10", "2026-12-04T00:00:00Z", 0, 0},
                                           {"3.9.5", "", 1, 1},
                                           {"4.0", "", 0, 0}}) {
        const OutcomeTally tally = store->Tally(c.version, c.since);
        EXPECT_EQ(tally.total, c.total) << c.version << " since " << c.since;
        EXPECT_EQ(tally.failed, c.failed) << c.version << " since " << c.since;
    }
}

TEST_P(FieldStoreTest, RemoveBeforeDropsTheEarlierDaysOfEveryTable) {
    const std::unique_ptr<FieldStore> store = Open();
    ASSERT_TRUE(store);
    Fill(*store);
    std::string error;
    // Removes all rows of earlier days from the three tables. That leaves 4 check_clients rows,
    // the day-two checks of c1, c2 and c3 plus c5's on day three, and of 3.10's outcomes only c2's
    // and c3's.
    ASSERT_TRUE(store->RemoveBefore("2026-12-02", error)) << error;
    for (const char* table : {"check_clients", "check_counts", "outcomes"})
        EXPECT_EQ(Rows(std::string("SELECT MIN(day) FROM ") + table), std::vector<std::string>{"2026-12-02"}) << table;
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM check_clients"), std::vector<std::string>{"4"});
    EXPECT_EQ(store->Tally("3.10", "").total, 2u);
}

TEST_P(FieldStoreTest, AReopenedStoreKeepsItsDataAndRefusesAnotherKeyOrALaterSchema) {
    {
        // Filled and closed at the end of this block, so the next Open reads it back from the file
        // or database.
        const std::unique_ptr<FieldStore> store = Open();
        ASSERT_TRUE(store);
        Fill(*store);
    }
    const std::unique_ptr<FieldStore> reopened = Open();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->Tally("3.10", "").total, 4u);
    // A new store records schema version 1 in meta.
    EXPECT_EQ(Rows("SELECT value FROM meta WHERE name = 'schema_version'"), std::vector<std::string>{"1"});

    std::string error;
    // Key 2 is refused because the store was filled under key 1; the message names the key path
    // passed to the hasher.
    EXPECT_FALSE(Open(KeyOf(2), error));
    EXPECT_EQ(error, std::string("this store was filled with another client key; copy ") + kKeyFile +
                         " from the instance that made it");

    // Marks the store with a schema version this build does not know, which Open must refuse
    // rather than use.
    Rows("UPDATE meta SET value = '2' WHERE name = 'schema_version'");
    EXPECT_FALSE(Open(KeyOf(1), error));
    EXPECT_NE(error.find("schema version 2, newer than this service knows"), std::string::npos) << error;
}

TEST_P(FieldStoreTest, TwoInstancesStartingAtOnceShareOneStore) {
    std::unique_ptr<FieldStore> stores[2];
    std::string errors[2];
    {
        // Both opens race on a store that does not exist yet; the jthreads join at the end of the
        // block, before either result is read.
        std::jthread first([&] { stores[0] = Open(KeyOf(1), errors[0]); });
        std::jthread second([&] { stores[1] = Open(KeyOf(1), errors[1]); });
    }
    ASSERT_TRUE(stores[0]) << errors[0];
    ASSERT_TRUE(stores[1]) << errors[1];
    std::string error;
    ASSERT_TRUE(stores[0]->RecordChecks({Check("2026-12-01", "c1", "3.0")}, error)) << error;
    ASSERT_TRUE(stores[1]->RecordChecks({Check("2026-12-01", "c2", "3.0")}, error)) << error;
    const FieldReport report = stores[0]->Report("2026-12-01", "2026-12-01");
    // Rows written through either instance meet in one report: two clients on 3.0, a share of
    // 1.000.
    EXPECT_EQ(Lines(report.days), std::vector<std::string>{"2026-12-01 3.0 clients 2 share 1.000 rollout -1"});
}

TEST_P(FieldStoreTest, TheRecorderWritesWhatSeveralThreadsAddAndNamesTheVersions) {
    const std::unique_ptr<FieldStore> store = Open();
    ASSERT_TRUE(store);
    std::mutex mutex;
    std::set<std::string> flushedVersions;
    // Flushes every 20 ms; the callback receives the offered versions of written outcomes, and the
    // set is guarded because the callback and the final check can run on different threads.
    FieldRecorder recorder(*store, std::chrono::milliseconds(20), [&](const std::vector<std::string>& versions) {
        std::lock_guard lock(mutex);
        flushedVersions.insert(versions.begin(), versions.end());
    });
    constexpr int kThreads = 4;
    constexpr int kRowsEach = 300;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&recorder, t] {
                for (int i = 0; i < kRowsEach; ++i) {
                    const std::string client = "t" + std::to_string(t) + "-" + std::to_string(i);
                    recorder.AddCheck(Check("2026-12-01", client, "3.0"));
                    if (i % 10 == 0)
                        recorder.AddOutcome(Outcome("2026-12-01T10:00:00Z", client, t % 2 ? "3.1" : "3.2", "installed"));
                }
            });
        }
    }
    // Stop writes what is still queued, so all 1200 checks and 120 outcomes are in the tables
    // afterwards.
    recorder.Stop();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM check_clients"), std::vector<std::string>{std::to_string(kThreads * kRowsEach)});
    EXPECT_EQ(Rows("SELECT SUM(checks) FROM check_counts"), std::vector<std::string>{std::to_string(kThreads * kRowsEach)});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM outcomes"), std::vector<std::string>{std::to_string(kThreads * kRowsEach / 10)});
    std::lock_guard lock(mutex);
    EXPECT_EQ(flushedVersions, (std::set<std::string>{"3.1", "3.2"}));
}

TEST_P(FieldStoreTest, TheRecorderKeepsAFailedBatchAndDropsTheOldestBeyondItsBound) {
    const std::unique_ptr<FieldStore> store = Open();
    ASSERT_TRUE(store);
    // Renaming the table makes every outcome write fail until it is renamed back.
    Rows("ALTER TABLE outcomes RENAME TO outcomes_away");
    // No version callback, and a bound of 10 kept rows.
    FieldRecorder recorder(*store, std::chrono::milliseconds(10), {}, 10);
    // 15 outcomes against a bound of 10: the five oldest, c0 to c4, are dropped and c5 to c14 kept
    // for a later write.
    for (int i = 0; i < 15; ++i)
        recorder.AddOutcome(Outcome("2026-12-01T10:00:00Z", "c" + std::to_string(i), "3.1", "installed"));
    // Waits for the drops, so the kept rows have met failed writes before the table returns.
    ASSERT_TRUE(test::WaitUntil([&] { return recorder.DroppedRows() == 5; }, std::chrono::seconds(30)));
    Rows("ALTER TABLE outcomes_away RENAME TO outcomes");
    recorder.Stop();
    EXPECT_EQ(recorder.DroppedRows(), 5u);
    // Names compare as text, so c5 to c9 sort after c14 and are left out of the query; what
    // remains is c10 to c14, and MIN being c10 shows that c0 to c4 are absent.
    EXPECT_EQ(Rows("SELECT MIN(client), MAX(client), COUNT(*) FROM outcomes WHERE client <> 'c5' AND client <> 'c6'"
                   " AND client <> 'c7' AND client <> 'c8' AND client <> 'c9'"),
              std::vector<std::string>{"c10|c14|5"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM outcomes"), std::vector<std::string>{"10"});
}

// The parameter names the instantiated tests, giving a sqlite and a postgres variant of each.
INSTANTIATE_TEST_SUITE_P(Stores, FieldStoreTest, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(PostgresFieldStore, ALostConnectionIsMadeAgainOnTheNextCall) {
    if (!PostgresCluster::Installed())
        GTEST_SKIP() << "PostgreSQL 15 is not installed (" << PostgresCluster::kBinaries << ")";
    PostgresCluster cluster;
    std::string error;
    const std::unique_ptr<FieldStore> store = OpenPostgresFieldStore(cluster.NewDatabase("field"), KeyOf(1), error);
    ASSERT_TRUE(store) << error;
    // Ends every server session on the field database, the store's own included, by way of the
    // postgres database.
    cluster.Execute("postgres", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = 'field'");
    // The next call must connect again rather than fail, and so must the read after it.
    EXPECT_TRUE(store->RecordChecks({Check("2026-12-01", "c1", "3.0")}, error)) << error;
    EXPECT_EQ(store->Report("2026-12-01", "2026-12-01").days.size(), 1u);
}

TEST(FieldStoreOpen, MakesTheDataFolderTheKeyAndTheSqliteFile) {
    ScratchFolder folder;
    const std::string dataFolder = folder / "data/field";
    std::string error;
    // No database URL, so the store is the SQLite file; the nested data folder does not exist yet.
    std::optional<FieldStorage> storage = OpenFieldStore(dataFolder, std::nullopt, error);
    ASSERT_TRUE(storage) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(dataFolder + "/" + kClientKeyFile));
    EXPECT_TRUE(std::filesystem::is_regular_file(dataFolder + "/" + kFieldDatabaseFile));
    // Client ids are stored as their hash under the folder's key.
    ASSERT_TRUE(storage->store->RecordChecks({Check("2026-12-01", storage->clientKey.Hash("id-1"), "3.0")}, error));
    const std::string hashed = storage->clientKey.Hash("id-1");
    storage.reset();

    // Reopening reads the same key file, so the same id hashes the same way and the earlier check
    // is found.
    std::optional<FieldStorage> again = OpenFieldStore(dataFolder, std::nullopt, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->clientKey.Hash("id-1"), hashed);
    EXPECT_EQ(again->store->Report("2026-12-01", "2026-12-01").days.size(), 1u);

    again.reset();
    // With the key file gone a new key is made, which the filled database refuses; the message
    // points at the path the key belongs in.
    std::filesystem::remove(dataFolder + "/" + kClientKeyFile);
    EXPECT_FALSE(OpenFieldStore(dataFolder, std::nullopt, error)) << "a new key over a filled store";
    EXPECT_NE(error.find("another client key; copy " + dataFolder + "/" + kClientKeyFile), std::string::npos) << error;
    // A given URL is used instead of the SQLite file, and port 1 on the local host is not expected
    // to answer, so opening fails.
    EXPECT_FALSE(OpenFieldStore(dataFolder, std::string("postgresql://127.0.0.1:1/none"), error));
    EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
}

}  // namespace
}  // namespace vesker::service
