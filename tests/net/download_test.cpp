/*
 * Runs fixture downloads against a local HTTP server that serves a generated package with scripted
 * failures, then checks outcomes, progress reports, the Range headers sent and the bytes left on
 * disk. PackageServer logs each request's Range header under a mutex and answers the n-th request
 * with the n-th planned fault, serving normally after that. Tests wait on the recorder for
 * outcomes before they read events, server ranges or files. Seams replace the pause and the
 * free-space query where a test needs to watch or control them.
 */
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/client_fixture.h"
#include "net/local_http_server.h"
#include "util/text_codec.h"
#include "util/thread_start.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
using test::ClientFixture;
using test::LocalHttpServer;
using test::ReadTextFile;
using test::RecordedEvent;
using test::WriteTextFile;

// Each byte depends on its position, so a chunk written at the wrong offset or written twice makes
// the file differ, which an all-zero package would hide.
std::string MakePackage(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xff);
    return bytes;
}

// Serves one package at /package.zip with Range support, `chunk` bytes at a time with a short
// wait between chunks so that progress is seen along the way. Keeps every Range header.
class PackageServer {
public:
    // server_ is declared last, so it is constructed after the package, chunk size, mutex and
    // vectors that its request handler uses.
    explicit PackageServer(std::string package, std::size_t chunk = 64 * 1024)
        : package_(std::move(package)), chunk_(chunk), server_([this](httplib::Server& http) { Install(http); }) {}

    std::string Url() const { return server_.Url("/package.zip"); }
    std::vector<std::string> Ranges() {
        std::lock_guard lock(mutex_);
        return ranges_;
    }
    // NextFault logs one entry per request, possibly empty, so the log's length is the request
    // count.
    int Requests() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(ranges_.size());
    }

    // How the next requests are answered, in order; afterwards the package is served.
    enum class Fault { None, DropHalfway, StallHalfway, ServiceUnavailable, IgnoreRange };
    // Not locked: call it before starting a download, because NextFault reads faults_ on the
    // server's thread.
    void Plan(std::vector<Fault> faults) { faults_ = std::move(faults); }

private:
    void Install(httplib::Server& http) {
        http.Get("/package.zip", [this](const httplib::Request& request, httplib::Response& response) {
            // Runs first for every request, so refused requests are also counted and their Range
            // logged.
            Fault fault = NextFault(request.get_header_value("Range"));
            if (fault == Fault::ServiceUnavailable) {
                response.status = 503;
                response.set_content("<html>busy, come back later</html>", "text/html");
                return;
            }
            // The server library answers ranges by itself; forgetting the request's ranges
            // makes it behave like an old server that knows nothing of them.
            if (fault == Fault::IgnoreRange) const_cast<httplib::Request&>(request).ranges.clear();
            bool drop = fault == Fault::DropHalfway;
            bool stall = fault == Fault::StallHalfway;
            // Returning false from the provider ends the response early, so the client sees a body
            // cut short.
            response.set_content_provider(package_.size(), "application/zip",
                                          [this, drop, stall](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                              // Example: with the 256 KiB package and 8 KiB
                                              // chunks, the drop comes at offset 131072, so the
                                              // client has at most half the file and its next
                                              // request carries a bytes= range.
                                              if (drop && offset >= package_.size() / 2) return false;
                                              // Sends nothing more for a while, then gives up.
                                              if (stall && offset >= package_.size() / 2) {
                                                  // Three seconds is longer than the one-second
                                                  // connectTimeoutSeconds the stall test sets, so the
                                                  // client's attempt is expected to end during this
                                                  // sleep.
                                                  std::this_thread::sleep_for(3s);
                                                  return false;
                                              }
                                              std::size_t count = std::min(length, chunk_);
                                              sink.write(package_.data() + offset, count);
                                              // Spreads the body over time so several progress
                                              // reports arrive and a shutdown lands mid-transfer.
                                              std::this_thread::sleep_for(5ms);
                                              return true;
                                          });
        });
    }

    Fault NextFault(const std::string& range) {
        std::lock_guard lock(mutex_);
        ranges_.push_back(range);
        // Zero-based position of this request; requests past the plan get Fault::None. Example:
        // Plan({ServiceUnavailable, ServiceUnavailable}) fails requests 0 and 1 and serves request
        // 2.
        std::size_t index = ranges_.size() - 1;
        return index < faults_.size() ? faults_[index] : Fault::None;
    }

    std::string package_;
    std::size_t chunk_;
    std::mutex mutex_;
    std::vector<std::string> ranges_;
    std::vector<Fault> faults_;
    LocalHttpServer server_;
};
using Fault = PackageServer::Fault;

// Compares without printing megabytes of binary on failure.
void ExpectFileHolds(const std::string& path, const std::string& expected) {
    std::string actual = ReadTextFile(path);
    EXPECT_EQ(actual.size(), expected.size()) << path;
    EXPECT_TRUE(actual == expected) << path << " differs from the package";
}

// Keeps the percentages of progress events in the order they were recorded and drops every other
// event.
std::vector<int> Percentages(const std::vector<RecordedEvent>& events) {
    std::vector<int> percentages;
    for (const RecordedEvent& event : events)
        if (event.IsProgress()) percentages.push_back(event.percent);
    return percentages;
}

TEST(Download, LoadsThePackageReportingRisingProgressThenDone) {
    ClientFixture fixture;
    std::string package = MakePackage(300 * 1024);
    PackageServer server(package, 16 * 1024);
    ASSERT_TRUE(fixture.Download(server.Url(), fixture.Path("download/package.zip")));

    ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
    auto events = fixture.recorder.Events();
    EXPECT_EQ(events.back().end, DownloadEnd::Done);
    std::vector<int> percentages = Percentages(events);
    ASSERT_GE(percentages.size(), 3u);
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
    EXPECT_GT(percentages.front(), 2);
    EXPECT_EQ(percentages.back(), 100);
    ExpectFileHolds(fixture.Path("download/package.zip"), package);
}

TEST(Download, ResumesAfterAPartialFileAndCountsItInTheFirstReport) {
    ClientFixture fixture;
    std::string package = MakePackage(1000);
    PackageServer server(package, 50);
    std::filesystem::create_directory(fixture.Path("download"));
    // Half the package is already on disk, so the client should ask for bytes=500- and count those
    // 500 of 1000 bytes in its first report, hence at least 50 percent.
    WriteTextFile(fixture.Path("download/package.zip"), package.substr(0, 500));
    fixture.Download(server.Url(), fixture.Path("download/package.zip"));

    ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
    EXPECT_EQ(fixture.recorder.Outcomes().back().end, DownloadEnd::Done);
    EXPECT_EQ(server.Ranges(), std::vector<std::string>{"bytes=500-"});
    std::vector<int> percentages = Percentages(fixture.recorder.Events());
    ASSERT_FALSE(percentages.empty());
    EXPECT_GE(percentages.front(), 50);
    ExpectFileHolds(fixture.Path("download/package.zip"), package);
}

TEST(Download, RetriesAfterFailedAttemptsAndEndsWithTheExactPackage) {
    const struct {
        const char* name;
        std::vector<Fault> faults;
        bool resumedLater;
    } cases[] = {
        {"connection dropped mid-body", {Fault::DropHalfway}, true},
        {"error pages are not stored", {Fault::ServiceUnavailable, Fault::ServiceUnavailable}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture fixture;
        std::string package = MakePackage(256 * 1024);
        PackageServer server(package, 8 * 1024);
        server.Plan(c.faults);
        fixture.settings.attempts = 5;
        fixture.Download(server.Url(), fixture.Path("download/package.zip"));

        ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
        EXPECT_EQ(fixture.recorder.Outcomes().back().end, DownloadEnd::Done);
        ExpectFileHolds(fixture.Path("download/package.zip"), package);
        std::vector<std::string> ranges = server.Ranges();
        // Each planned fault costs one request and one more request succeeds; the first carries no
        // Range because nothing is on disk yet.
        ASSERT_EQ(ranges.size(), c.faults.size() + 1);
        EXPECT_EQ(ranges.front(), "");
        // A dropped body leaves a partial file that is resumed with a range; 503 pages leave
        // nothing stored, so the last request asks for the whole package.
        EXPECT_EQ(ranges.back().rfind("bytes=", 0) == 0, c.resumedLater) << ranges.back();
    }
}

// Also when the package lies in another folder than the configured one (a copy of the updater
// keeps it with the installed updater): the partial file thrown away is the target's.
TEST(Download, ARangeErrorTheSecondTimeThrowsThePartialFileAway) {
    for (const std::string folder : {"download", "installed-download"}) {
        SCOPED_TRACE(folder);
        ClientFixture fixture;
        std::string package = MakePackage(4096);
        PackageServer server(package);
        server.Plan({Fault::IgnoreRange, Fault::IgnoreRange});
        std::filesystem::create_directory(fixture.Path(folder));
        WriteTextFile(fixture.Path(folder + "/package.zip"), "stale bytes");
        fixture.Download(server.Url(), fixture.Path(folder + "/package.zip"));

        ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
        EXPECT_EQ(fixture.recorder.Outcomes().back().end, DownloadEnd::Done);
        // The stale file is 11 bytes, so the first two requests ask for bytes=11-; after the
        // second full answer the file is thrown away and the third request carries no Range.
        EXPECT_EQ(server.Ranges(), (std::vector<std::string>{"bytes=11-", "bytes=11-", ""}));
        ExpectFileHolds(fixture.Path(folder + "/package.zip"), package);
    }
}

TEST(Download, TooLittleFreeSpaceStopsAtTheFirstReportAndRemovesTheFolder) {
    ClientFixture fixture;
    PackageServer server(MakePackage(200 * 1024), 8 * 1024);
    TransferSeams seams = TransferSeams::System();
    seams.pause = [](std::chrono::milliseconds) {};
    // Reports 1000 bytes free, far below the 200 KiB package, so the first check must stop the
    // download.
    seams.freeDiskBytes = [](const std::wstring&) { return std::uint64_t{1000}; };
    fixture.seams = seams;
    fixture.Download(server.Url(), fixture.Path("download/package.zip"));

    ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
    // Waits past the outcome so that a late event or request would still show up in the checks
    // below.
    std::this_thread::sleep_for(300ms);
    auto events = fixture.recorder.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].end, DownloadEnd::NoDisk);
    // One request is expected, so the space check runs after the first response has begun, not
    // before connecting.
    EXPECT_EQ(server.Requests(), 1);
    EXPECT_FALSE(std::filesystem::exists(fixture.Path("download")));
}

TEST(Download, AttemptsRunOutIntoADownloadFailure) {
    const struct {
        const char* name;
        int attempts;
        int expectedRequests;
    } cases[] = {{"no attempt at all", 0, 0}, {"two failing attempts", 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture fixture;
        PackageServer server(MakePackage(1024));
        server.Plan({Fault::ServiceUnavailable, Fault::ServiceUnavailable});
        fixture.settings.attempts = c.attempts;
        fixture.Download(server.Url(), fixture.Path("download/package.zip"));

        ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
        auto outcomes = fixture.recorder.Outcomes();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].end, DownloadEnd::Failed);
        EXPECT_EQ(server.Requests(), c.expectedRequests);
    }
}

TEST(Download, PausesHalfASecondBetweenAttempts) {
    ClientFixture fixture;
    PackageServer server(MakePackage(1024));
    server.Plan({Fault::ServiceUnavailable, Fault::ServiceUnavailable});
    fixture.settings.attempts = 3;
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> pauses;
    TransferSeams seams = TransferSeams::System();
    seams.pause = [&](std::chrono::milliseconds wait) {
        std::lock_guard lock(mutex);
        pauses.push_back(wait);
    };
    fixture.seams = seams;
    fixture.Download(server.Url(), fixture.Path("download/package.zip"));

    ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
    EXPECT_EQ(fixture.recorder.Outcomes().back().end, DownloadEnd::Done);
    std::lock_guard lock(mutex);
    // Three attempts give two pauses, one between each pair; the third attempt succeeds because
    // only two 503 answers are planned.
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{500ms, 500ms}));
}

TEST(Download, ASecondDownloadReportsItsOwnProgressIntoItsOwnFile) {
    ClientFixture fixture;
    std::string first = MakePackage(64 * 1024), second = MakePackage(96 * 1024);
    PackageServer firstServer(first, 4096), secondServer(second, 4096);
    fixture.Download(firstServer.Url(), fixture.Path("download/first.zip"));
    // Once the first outcome has arrived, every event recorded so far belongs to the first
    // download and every later one to the second.
    ASSERT_TRUE(fixture.recorder.WaitForOutcomes(1));
    std::size_t firstEvents = fixture.recorder.Events().size();
    fixture.Download(secondServer.Url(), fixture.Path("download/second.zip"));
    ASSERT_TRUE(fixture.recorder.WaitForOutcomes(2));

    auto events = fixture.recorder.Events();
    std::vector<RecordedEvent> secondEvents(events.begin() + static_cast<long>(firstEvents), events.end());
    std::vector<int> percentages = Percentages(secondEvents);
    ASSERT_FALSE(percentages.empty());
    // A first report below 50 percent shows the second download's percentage starts from its own
    // size and is not carried over from the first, which ended at 100.
    EXPECT_LT(percentages.front(), 50);
    ExpectFileHolds(fixture.Path("download/first.zip"), first);
    ExpectFileHolds(fixture.Path("download/second.zip"), second);
}

TEST(Download, ShutdownEndsARunningDownloadQuietlyAndKeepsThePartialFile) {
    ClientFixture fixture;
    std::string package = MakePackage(4 * 1024 * 1024);
    PackageServer server(package, 4096);
    fixture.Download(server.Url(), fixture.Path("download/package.zip"));
    ASSERT_TRUE(fixture.recorder.WaitForProgress());
    fixture.Shutdown();
    std::size_t eventsAtShutdown = fixture.recorder.Events().size();

    std::uintmax_t size = 0, lastSize = 1;
    // Reads the size every 200 ms until two reads agree or 100 reads pass; starting with 0 and 1
    // forces at least one read.
    for (int i = 0; i < 100 && size != lastSize; ++i) {
        lastSize = size;
        std::this_thread::sleep_for(200ms);
        size = std::filesystem::file_size(fixture.Path("download/package.zip"));
    }
    EXPECT_EQ(size, lastSize) << "the transfer went on after shutdown";
    EXPECT_GT(size, 0u);
    EXPECT_LT(size, package.size());
    // What the next run resumes after: every byte on disk is the package's.
    EXPECT_TRUE(ReadTextFile(fixture.Path("download/package.zip")) == package.substr(0, size));
    // No event may come after Shutdown, not even a failure outcome.
    EXPECT_EQ(fixture.recorder.Events().size(), eventsAtShutdown);
}


// A package already whole on disk (an unpack or install broke off last time) asks for a range
// past its end; the server's 416 means it is complete, not that the download failed.
TEST(Download, APackageAlreadyWholeOnDiskCountsAsDownloaded) {
    ClientFixture fixture;
    std::string package = MakePackage(4096);
    PackageServer server(package);
    fixture.settings.attempts = 3;
    std::filesystem::create_directory(fixture.Path("download"));
    WriteTextFile(fixture.Path("download/package.zip"), package);
    fixture.Download(server.Url(), fixture.Path("download/package.zip"));

    ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
    auto outcomes = fixture.recorder.Outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].end, DownloadEnd::Done);
    // With all 4096 bytes on disk the request asks for bytes=4096-, past the end; a single request
    // ending in Done, with attempts left over, shows that answer counts as completion.
    EXPECT_EQ(server.Ranges(), std::vector<std::string>{"bytes=4096-"});
    ExpectFileHolds(fixture.Path("download/package.zip"), package);
}

// The guard asks about the download folder's file system, and for room for what is still to
// come: a package that fits is never stopped, even when less than its whole size stays free.
TEST(Download, TheDiskGuardLooksForRoomForTheRestInTheDownloadFolder) {
    ClientFixture fixture;
    const std::string package = MakePackage(3 * 1024 * 1024);
    PackageServer server(package, 64 * 1024);
    const std::string target = fixture.Path("elsewhere/package.zip");
    std::filesystem::create_directory(fixture.Path("elsewhere"));
    // A volume with room for the package and a little more, filling up as the file grows.
    const std::uint64_t capacity = package.size() + 1536 * 1024;
    std::mutex mutex;
    std::vector<std::wstring> askedFolders;
    TransferSeams seams = TransferSeams::System();
    seams.freeDiskBytes = [&](const std::wstring& folder) {
        std::lock_guard lock(mutex);
        askedFolders.push_back(folder);
        std::error_code error;
        const auto written = std::filesystem::file_size(target, error);
        // Free space shrinks as the file grows. Example: capacity is 3 MiB + 1.5 MiB; after 2 MiB
        // are written 2.5 MiB remain, less than the package but more than the 1 MiB still to come.
        return capacity - (error ? 0 : written);
    };
    fixture.seams = seams;
    fixture.Download(server.Url(), target);

    ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
    EXPECT_EQ(fixture.recorder.Outcomes().back().end, DownloadEnd::Done);
    ExpectFileHolds(target, package);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(askedFolders.empty());
    // The first query must name the target's own folder, elsewhere.
    EXPECT_EQ(askedFolders.front(), AnsiToWide(fixture.Path("elsewhere")));
}

// A slow link that keeps moving takes as long as it needs; the time set in the configuration
// ends only a transfer that receives nothing for that long.
TEST(Download, ASlowTransferOutlastsTheConfiguredTimeButAStalledOneEndsItsAttempt) {
    ClientFixture fixture;
    const std::string package = MakePackage(256 * 1024);
    PackageServer server(package, 512);  // about 2.6 s for the whole package, 1.3 s for each half
    server.Plan({Fault::StallHalfway});
    // One second is shorter than the whole transfer but far longer than the 5 ms gap between
    // chunks, so only the server's 3 s stall goes that long without data.
    fixture.settings.connectTimeoutSeconds = 1;
    fixture.settings.attempts = 2;
    fixture.Download(server.Url(), fixture.Path("download/package.zip"));

    // Allows 60 s, as the slow transfer and the stall together take several seconds.
    ASSERT_TRUE(fixture.recorder.WaitForOutcomes(1, std::chrono::seconds(60)));
    EXPECT_EQ(fixture.recorder.Outcomes().back().end, DownloadEnd::Done);
    ExpectFileHolds(fixture.Path("download/package.zip"), package);
    const std::vector<std::string> ranges = server.Ranges();
    ASSERT_EQ(ranges.size(), 2u) << "the stalled attempt ended and the next one resumed";
    EXPECT_EQ(ranges[1].rfind("bytes=", 0), 0u);
}

// An address of another scheme, given or reached through a redirect, is refused at once: no
// attempt can load it.
TEST(Download, AnAddressOfAnotherSchemeIsRefusedWithoutAnotherAttempt) {
    std::atomic<int> redirects{0};
    LocalHttpServer server([&](httplib::Server& http) {
        http.Get("/package.zip", [&](const httplib::Request&, httplib::Response& response) {
            ++redirects;
            // Points to a file address, so the second case reaches another scheme only through the
            // redirect.
            response.set_redirect("file:///etc/hostname");
        });
    });
    // The ftp address should be refused before any request; the local one is fetched once and its
    // redirect refused, so the counter should end at 1 despite five attempts each.
    for (const std::string url : {std::string("ftp://127.0.0.1:9/package.zip"), server.Url("/package.zip")}) {
        SCOPED_TRACE(url);
        ClientFixture fixture;
        fixture.settings.attempts = 5;
        ASSERT_TRUE(fixture.Download(url, fixture.Path("download/package.zip")));

        ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
        // Waits past the first outcome so a retry would have time to add another.
        std::this_thread::sleep_for(300ms);
        const auto outcomes = fixture.recorder.Outcomes();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].end, DownloadEnd::Refused);
    }
    EXPECT_EQ(redirects, 1);
}

TEST(Download, NothingStartsWithoutAnAddressATargetOrAThread) {
    ClientFixture fixture;
    PackageServer server(MakePackage(1024));
    EXPECT_FALSE(fixture.Download("", fixture.Path("download/package.zip")));
    EXPECT_FALSE(fixture.Download(server.Url(), ""));
    // The gate makes starting a thread fail, so Download should return false; it is cleared right
    // after so later tests can start threads.
    SetThreadStartGate([] { return false; });
    const bool started = fixture.Download(server.Url(), fixture.Path("download/package.zip"));
    SetThreadStartGate(nullptr);
    EXPECT_FALSE(started);
    // No outcome within one second and no request at the server show that no transfer ran.
    EXPECT_FALSE(fixture.recorder.WaitForOutcomes(1, std::chrono::seconds(1)));
    EXPECT_EQ(server.Requests(), 0);
}

}  // namespace
}  // namespace vesker
