// vesker-release as a real process on a real catalogue folder.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "service/field_store_open.h"
#include "service/release_catalogue.h"
#include "service/report_days.h"
#include "signing/offer_statement.h"
#include "signing/package_signature.h"
#include "signing/sha256_stream.h"
#include "signing/signing_keys.h"
#include "support/scratch_folder.h"

namespace vesker::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadTextFile;
using test::WriteTextFile;

// The result of one run of the tool; exitCode stays -1 when the process did not exit normally
// within the wait.
struct ToolRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

class ReleaseToolTest : public testing::Test {
protected:
    // Each test starts from a new signing key written to keyFile_, a 300 KiB full package and a 20
    // KiB differential package of filler bytes, and a catalogue folder made by the tool's init.
    ReleaseToolTest() {
        key_ = *signing::PrivateKey::Generate();
        std::string error;
        EXPECT_TRUE(signing::WritePrivateKeyFile(keyFile_, key_, error)) << error;
        WriteTextFile(package_, std::string(300 * 1024, 'p'));
        WriteTextFile(differential_, std::string(20 * 1024, 'd'));
        EXPECT_EQ(Run({"init", catalogue_}).exitCode, 0);
    }

    // Runs the tool binary whose path is given at build time, sending its output to a numbered
    // file so each run's text stays apart, and waits at most 60 seconds.
    ToolRun Run(const std::vector<std::string>& arguments) {
        const std::string output = scratch_ / ("run-" + std::to_string(++runs_) + ".txt");
        test::ChildProcess tool(VESKER_RELEASE_TOOL_PATH, arguments, test::EnvironmentWith({}, {}), output);
        const std::optional<int> status = tool.WaitForExit(60s);
        ToolRun run;
        // Only a normal exit yields a code; a signal or a timeout leaves -1, which matches neither
        // 0 nor the 2 the tests expect.
        if (status && WIFEXITED(*status)) run.exitCode = WEXITSTATUS(*status);
        run.output = ReadTextFile(output);
        return run;
    }
    // Reads the catalogue as the service would; on failure the test is marked failed and an empty
    // catalogue is returned so callers can go on.
    Catalogue Read() {
        std::string error;
        std::optional<Catalogue> catalogue = ReadCatalogue(catalogue_, error);
        EXPECT_TRUE(catalogue) << error;
        return catalogue.value_or(Catalogue{});
    }
    // The catalogue file and every package file, with their bytes.
    std::string Snapshot() const {
        std::string all;
        // The .lock file is left out, so only the catalogue and package files decide whether a run
        // changed anything.
        for (const auto& entry : fs::recursive_directory_iterator(catalogue_))
            if (entry.is_regular_file() && entry.path().filename() != ".lock")
                all += entry.path().string() + "\n" + ReadTextFile(entry.path()) + "\n";
        return all;
    }

    test::ScratchFolder scratch_;
    // Member initialisers run in declaration order, so scratch_ exists before these paths are
    // built from it.
    std::string catalogue_ = scratch_ / "catalogue";
    std::string keyFile_ = scratch_ / "vendor.key";
    std::string package_ = scratch_ / "vesker-3.2.0.0.zip";
    std::string differential_ = scratch_ / "vesker-3.2.0.0-from-3.1.0.7.zip";
    signing::PrivateKey key_;
    int runs_ = 0;
};

TEST_F(ReleaseToolTest, APublishedReleaseCarriesItsSignedPackagesAndRollsOutHaltsAndResumes) {
    ASSERT_EQ(Run({"add", catalogue_, "--version", "3.2.0.0", "--package", package_, "--key", keyFile_, "--channel",
                   "stable", "--critical", "--rollout", "5"}).exitCode, 0);
    ASSERT_EQ(Run({"add-diff", catalogue_, "--version", "3.2.0.0", "--from", "3.1.0.7", "--package", differential_,
                   "--key", keyFile_}).exitCode, 0);
    ASSERT_EQ(Run({"rollout", catalogue_, "3.2.0.0", "12.5"}).exitCode, 0);
    ASSERT_EQ(Run({"halt", catalogue_, "3.2.0.0", "--reason", "installs fail"}).exitCode, 0);
    EXPECT_NE(Run({"list", catalogue_}).output.find("rollout 12.5%  critical  halted since "), std::string::npos);
    ASSERT_EQ(Run({"resume", catalogue_, "3.2.0.0"}).exitCode, 0);
    const ToolRun listed = Run({"list", catalogue_});
    EXPECT_NE(listed.output.find("3.2.0.0  channels stable  rollout 12.5%  critical  live  packages full, from 3.1.0.7"),
              std::string::npos) << listed.output;

    const Catalogue catalogue = Read();
    ASSERT_EQ(catalogue.releases.size(), 1u);
    const CatalogueRelease& release = catalogue.releases[0];
    ASSERT_EQ(release.packages.size(), 2u);
    for (const CataloguePackage& package : release.packages) {
        // Each package must sit in the catalogue folder at the path PackagePath gives, holding the
        // source file's bytes.
        const std::string stored = catalogue_ + "/" + PackagePath(release, package);
        EXPECT_EQ(ReadTextFile(stored), ReadTextFile(package.IsFull() ? package_ : differential_));
        std::string keyId, error;
        // Its offer statement must verify against the test key and describe the stored file: hash,
        // length, whether it is differential and from which version, and the critical mark given
        // at add time.
        const auto statement = signing::VerifyStatement(package.statement, {key_.Public()}, keyId, error);
        ASSERT_TRUE(statement) << error;
        const auto facts = signing::ReadFileFacts(stored, error);
        EXPECT_EQ(statement->sha256, facts->sha256);
        EXPECT_EQ(statement->length, facts->length);
        EXPECT_EQ(statement->differential, !package.IsFull());
        EXPECT_EQ(statement->fromVersion, package.fromVersion);
        EXPECT_TRUE(statement->critical);
        // The separate signature over the file must hold as well.
        EXPECT_EQ(signing::CheckFileSignature(stored, key_.Public(), package.signature), signing::SignatureCheck::Holds);
    }
}

TEST_F(ReleaseToolTest, BadInputChangesNothingAndExitsWithTwo) {
    ASSERT_EQ(Run({"add", catalogue_, "--version", "3.2.0.0", "--package", package_, "--key", keyFile_}).exitCode, 0);
    const std::string before = Snapshot();
    // A key file holding plain text, a data folder whose client key file is too short, and a data
    // folder whose database path is a directory.
    const std::string noKey = scratch_ / "no.key";
    WriteTextFile(noKey, "not a key\n");
    const std::string badClientKey = scratch_ / "bad-client-key";
    fs::create_directories(badClientKey);
    WriteTextFile(badClientKey + "/" + kClientKeyFile, "short");
    const std::string databaseNoFile = scratch_ / "database-no-file";
    fs::create_directories(databaseNoFile + "/" + kFieldDatabaseFile);
    // Rollouts above 100, below 0, nan or in exponent form are refused, as are an unknown version,
    // a version that would climb out of the catalogue folder, a channel with a newline and an
    // unknown option. report refuses a data folder that does not exist without making one, and
    // days that are zero, negative or followed by text; a second init over an existing catalogue
    // is refused too.
    const std::vector<std::vector<std::string>> cases = {
        {"rollout", catalogue_, "9.9", "10"},
        {"rollout", catalogue_, "3.2.0.0", "101"},
        {"rollout", catalogue_, "3.2.0.0", "-1"},
        {"rollout", catalogue_, "3.2.0.0", "nan"},
        {"rollout", catalogue_, "3.2.0.0", "1e2"},
        {"halt", catalogue_, "9.9"},
        {"resume", catalogue_, "9.9"},
        {"add", catalogue_, "--version", "3.2.0.0", "--package", package_, "--key", keyFile_},
        {"add", catalogue_, "--version", "3.3", "--package", scratch_ / "missing.zip", "--key", keyFile_},
        {"add", catalogue_, "--version", "3.3", "--package", package_, "--key", noKey},
        {"add", catalogue_, "--version", "3.3", "--package", package_, "--key", scratch_ / "missing.key"},
        {"add", catalogue_, "--version", "3.3", "--package", package_},
        {"add", catalogue_, "--version", "../../3.3", "--package", package_, "--key", keyFile_},
        {"add", catalogue_, "--version", "3.3", "--package", package_, "--key", keyFile_, "--rollout", "200"},
        {"add", catalogue_, "--version", "3.3", "--package", package_, "--key", keyFile_, "--valid-days", "0"},
        {"add", catalogue_, "--version", "3.3", "--package", package_, "--key", keyFile_, "--notes", scratch_ / "none"},
        {"add", catalogue_, "--version", "3.3", "--package", package_, "--key", keyFile_, "--channel", "a\nb"},
        {"add", catalogue_, "--version", "3.3", "--package", package_, "--key", keyFile_, "--bogus", "x"},
        {"add-diff", catalogue_, "--version", "9.9", "--from", "3.1", "--package", differential_, "--key", keyFile_},
        {"add-diff", catalogue_, "--version", "3.2.0.0", "--from", "3.3", "--package", differential_, "--key", keyFile_},
        {"add-diff", catalogue_, "--version", "3.2.0.0", "--from", "../x", "--package", differential_, "--key", keyFile_},
        {"list", scratch_ / "nowhere"},
        {"report", catalogue_},  // the service never ran: no data folder, none made
        {"report", catalogue_, "--data", badClientKey},
        {"report", catalogue_, "--data", databaseNoFile},
        {"report", catalogue_, "--data", badClientKey, "--database", "postgresql://127.0.0.1:1/none"},
        {"report", scratch_ / "nowhere", "--data", databaseNoFile},
        {"report", catalogue_, "--days", "0"},
        {"report", catalogue_, "--days", "-3"},
        {"report", catalogue_, "--days", "7x"},
        {"report", catalogue_, "--days"},
        {"report", catalogue_, "--weeks", "2"},
        {"report"},
        {"init", catalogue_},
        {"frobnicate"},
    };
    // Each case must exit with 2, say why, and leave every catalogue and package file byte for
    // byte as before.
    for (const std::vector<std::string>& arguments : cases) {
        std::string line;
        for (const std::string& word : arguments) line += " " + word;
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2) << line << ": " << run.output;
        EXPECT_FALSE(run.output.empty()) << line;
        EXPECT_EQ(Snapshot(), before) << line;
    }
}

// The words of the report's line that starts with `version`; empty when there is none.
std::vector<std::string> ReportRow(const std::string& output, const std::string& version) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        // Splits the line on whitespace, so a header such as "checked (due)" becomes two words.
        std::vector<std::string> row{std::istream_iterator<std::string>(words), {}};
        if (!row.empty() && row[0] == version) return row;
    }
    return {};
}

TEST_F(ReleaseToolTest, ReportPrintsTheFiguresOfTheStoreBesideTheCatalogueForTheDaysAsked) {
    std::string error;
    {
        // The catalogue's data subfolder is where report finds these rows without --data; the
        // storage closes at the end of this block, before the tool reads it.
        std::optional<FieldStorage> storage = OpenFieldStore(catalogue_ + "/data", std::nullopt, error);
        ASSERT_TRUE(storage) << error;
        // today is the single day of a one-day span; longAgo starts a 45-day span ending today,
        // which lies outside the days the report reads by default but inside 60 days.
        const std::string today = DaysEndingToday(1).first;
        const std::string longAgo = DaysEndingToday(45).first;
        std::vector<CheckRow> checks;
        for (const char* client : {"c1", "c2", "c3"}) {
            const bool offered = client != std::string("c3");
            checks.push_back({today, client, "3.1.0.0", "stable", "3.2.0.0", 50, offered ? "3.2.0.0" : ""});
        }
        checks.push_back({longAgo, "c9", "3.1.0.0", "stable", "3.2.0.0", 5, "3.2.0.0"});
        ASSERT_TRUE(storage->store->RecordChecks(checks, error)) << error;
        const auto outcome = [](const std::string& day, const char* client, const char* outcome) {
            return OutcomeRow{day + "T10:00:00Z", client, "3.1.0.0", "3.2.0.0", "stable", "full", outcome, -1, 0, false, {}};
        };
        ASSERT_TRUE(storage->store->RecordOutcomes({outcome(today, "c1", "installed"), outcome(today, "c2", "download"),
                                                    outcome(longAgo, "c9", "installed")}, error)) << error;
    }
    const ToolRun month = Run({"report", catalogue_});
    ASSERT_EQ(month.exitCode, 0) << month.output;
    // The header splits into words: checked (due) is one column, so the row below has five
    // figures.
    EXPECT_EQ(ReportRow(month.output, "version"),
              (std::vector<std::string>{"version", "checked", "(due)", "offered", "installed", "failed"})) << month.output;
    // Over the default span 3 clients checked, c1 and c2 were offered, c1 installed and c2 failed
    // in download.
    EXPECT_EQ(ReportRow(month.output, "3.2.0.0"), (std::vector<std::string>{"3.2.0.0", "3", "2", "1", "1", "(download", "1)"}))
        << month.output;
    const ToolRun twoMonths = Run({"report", catalogue_, "--days", "60", "--data", catalogue_ + "/data"});
    // With 60 days, c9's older check and install join: 4 checked, 3 offered, 2 installed, and the
    // one download failure unchanged.
    EXPECT_EQ(ReportRow(twoMonths.output, "3.2.0.0"), (std::vector<std::string>{"3.2.0.0", "4", "3", "2", "1", "(download", "1)"}))
        << twoMonths.output;

    const std::string emptyData = scratch_ / "empty-data";
    fs::create_directories(emptyData);
    // An existing but empty data folder is no error: the report exits 0 and says nothing came
    // back, unlike a data folder that does not exist.
    const ToolRun empty = Run({"report", catalogue_, "--data", emptyData, "--days", "1"});
    EXPECT_EQ(empty.exitCode, 0) << empty.output;
    EXPECT_NE(empty.output.find("Nothing came back from the field in these days"), std::string::npos) << empty.output;
}

TEST_F(ReleaseToolTest, RunsAtTheSameTimeLoseNoChange) {
    constexpr int kRuns = 8;
    std::vector<std::unique_ptr<test::ChildProcess>> runs;
    // Eight adds of distinct versions start at once, each with its own 64 KiB package of a
    // different letter.
    for (int i = 0; i < kRuns; ++i) {
        const std::string package = scratch_ / ("vesker-4." + std::to_string(i) + ".zip");
        WriteTextFile(package, std::string(64 * 1024, static_cast<char>('a' + i)));
        runs.push_back(std::make_unique<test::ChildProcess>(
            VESKER_RELEASE_TOOL_PATH,
            std::vector<std::string>{"add", catalogue_, "--version", "4." + std::to_string(i), "--package", package, "--key", keyFile_},
            test::EnvironmentWith({}, {}), scratch_ / ("add-" + std::to_string(i) + ".txt")));
    }
    for (auto& run : runs) EXPECT_TRUE(test::ExitedWithZero(run->WaitForExit(60s)));
    // Every add exits with zero and the catalogue holds all eight releases, so no run's write
    // replaced another's.
    EXPECT_EQ(Read().releases.size(), static_cast<std::size_t>(kRuns));
}

}  // namespace
}  // namespace vesker::service
