// The service's admin page: a real SQLite store filled with a few days of the field, served by a
// real HTTP server on 127.0.0.1, opened in a real headless Chromium (its picture goes to
// build/screenshots/admin_report.png).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "admin_handler.h"
#include "net/local_http_server.h"
#include "service/field_store_open.h"
#include "service/release_catalogue.h"
#include "service/report_days.h"
#include "service/report_page_reading.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using service::Catalogue;
using service::CatalogueRelease;
using service::CheckRow;
using service::DayRange;
using service::DaysEndingToday;
using service::DaysFromTo;
using service::FieldStorage;
using service::FieldStore;
using service::OpenFieldStore;
using service::OutcomeRow;
using service::ReleaseHalt;
using service::WriteCatalogue;
using test::ReadTextFile;
using test::WriteTextFile;
using service::test::Count;
using service::test::Plot;

// The token the handler is built with; the refusal test varies it by case, length, prefix and
// scheme.
constexpr const char* kToken = "s3cret-admin-token";
// Field texts that carry markup, so each test can check the page shows them escaped and never as
// elements.
constexpr const char* kHostileVersion = "<script>alert(1)</script>";
constexpr const char* kHostileReason = "<img src=x onerror=alert(2)>";
// kDays days of kClients clients each make 100 check rows.
constexpr int kDays = 5;
constexpr int kClients = 20;

// Two releases: one rolled out fully, and one at 10 percent with a halt whose reason holds markup,
// which the page must escape in its halt line.
Catalogue PublishedCatalogue() {
    CatalogueRelease rolling;
    rolling.version = "3.2.0.0";
    rolling.rolloutPercent = 100;
    CatalogueRelease halted;
    halted.version = "3.3.0.0";
    halted.rolloutPercent = 10;
    halted.halt = ReleaseHalt{"installs fail <b>badly</b>", "2026-12-01T00:00:00Z"};
    return Catalogue{{rolling, halted}};
}

// Five days ending today: 3.2.0.0 rolls out (20 % more each day) and takes four more clients a
// day from 3.1.0.0; one client runs a version with a hostile name. 3.2.0.0 failed twice in the
// download and once for a hostile reason; 3.3.0.0 failed once in the install.
void FillField(FieldStore& store) {
    // The day strings from the first to the last of the kDays days that end today, so days[0] is
    // the earliest.
    const std::vector<std::string> days = DaysFromTo(DaysEndingToday(kDays).first, DaysEndingToday(kDays).last);
    std::vector<CheckRow> checks;
    std::vector<OutcomeRow> outcomes;
    for (int d = 0; d < kDays; ++d) {
        for (int c = 0; c < kClients; ++c) {
            const std::string client = "client" + std::to_string(c);
            const bool moved = c < 4 * d;
            // Client 19 reports the hostile version every day; as 4*d never passes 16, it never
            // counts as moved.
            const std::string version = c == kClients - 1 ? kHostileVersion : moved ? "3.2.0.0" : "3.1.0.0";
            // The rollout climbs 20, 40, 60, 80 and 100 percent over the five days.
            const double rollout = 20.0 * (d + 1);
            checks.push_back({days[d], client, version, "stable", moved ? "" : "3.2.0.0", rollout,
                              !moved && c < 4 * (d + 1) ? "3.2.0.0" : ""});
            // Those same four clients record an install at noon, except on the last day where d+1
            // equals kDays, so 16 installs over days 0 to 3.
            if (c >= 4 * d && c < 4 * (d + 1) && d + 1 < kDays)
                outcomes.push_back({days[d] + "T12:00:00Z", client, "3.1.0.0", "3.2.0.0", "stable", "full", "installed", 0, 1000, false, {}});
        }
    }
    // Three failed outcomes for client18 on the second day; the last reason is markup, which the
    // failures plot must escape.
    for (const char* reason : {"download", "download", kHostileReason})
        outcomes.push_back({days[1] + "T13:00:00Z", "client18", "3.1.0.0", "3.2.0.0", "stable", "full", reason, -1, 0, false, {}});
    outcomes.push_back({days[2] + "T13:00:00Z", "client17", "3.1.0.0", "3.3.0.0", "stable", "full", "install", 3, 0, false, {}});
    std::string error;
    // These ASSERTs return only from FillField, so the fixture's constructor carries on after a
    // failure.
    ASSERT_TRUE(store.RecordChecks(checks, error)) << error;
    ASSERT_TRUE(store.RecordOutcomes(outcomes, error)) << error;
}

// How many pixels of the picture are within a small distance of the colour "#rrggbb".
int PixelsOfColour(GdkPixbuf* picture, unsigned colour) {
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const guchar* pixels = gdk_pixbuf_read_pixels(picture);
    // The colour splits as 0xRRGGBB: 0x123456 gives 0x12, 0x34 and 0x56.
    const int wanted[3] = {static_cast<int>(colour >> 16), static_cast<int>((colour >> 8) & 0xFF), static_cast<int>(colour & 0xFF)};
    int count = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y) {
        for (int x = 0; x < gdk_pixbuf_get_width(picture); ++x) {
            // Rows are stride bytes apart, which may be more than width times channels, and the
            // channel count steps over an alpha byte when there is one.
            const guchar* pixel = pixels + y * stride + x * channels;
            // A summed distance below 24 over the three colour channels counts as a match; alpha
            // is ignored.
            if (std::abs(pixel[0] - wanted[0]) + std::abs(pixel[1] - wanted[1]) + std::abs(pixel[2] - wanted[2]) < 24) ++count;
        }
    }
    return count;
}

FieldStorage OpenedStorage(const std::string& folder) {
    std::string error;
    std::optional<FieldStorage> storage = OpenFieldStore(folder, std::nullopt, error);
    // A throw here fails the fixture's construction, as this runs in storage_'s member
    // initialiser.
    if (!storage) throw std::runtime_error("cannot open the field store: " + error);
    return std::move(*storage);
}

class AdminPageTest : public testing::Test {
protected:
    AdminPageTest() {
        std::string error;
        // The members were built before this body runs, so the server is already listening; the
        // catalogue file is written first and then loaded into catalogue_, and the field is filled
        // before any test body sends a request.
        fs::create_directories(catalogueFolder_);
        EXPECT_TRUE(WriteCatalogue(catalogueFolder_, PublishedCatalogue(), error)) << error;
        EXPECT_TRUE(catalogue_.Load(error)) << error;
        FillField(*storage_.store);
    }

    // Runs Chromium headless on the page with `arguments` after the usual ones; its standard
    // output. A run that hangs is ended with all its processes (timeout signals its group).
    std::string Chromium(const std::vector<std::string>& arguments, const std::string& url) {
        // timeout -k 5 90 sends its signal after 90 seconds and kills the run 5 seconds later if
        // it is still going.
        std::vector<std::string> words = {"-k", "5", "90", VESKER_CHROMIUM_PATH, "--headless=new", "--no-sandbox", "--disable-gpu",
                                          "--user-data-dir=" + (scratch_ / "chromium"), "--no-first-run", "--hide-scrollbars"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        words.push_back(url);
        const test::ChildOutput output{scratch_ / "chromium-out.txt", scratch_ / "chromium-err.txt"};
        // The browser's profile, output and home all sit in the test's scratch folder, so runs
        // share no state.
        const std::string home = scratch_ / "home";
        fs::create_directories(home);
        test::ChildProcess browser("/usr/bin/timeout", words,
                                   test::EnvironmentWith({"DISPLAY", "WAYLAND_DISPLAY"}, {"HOME=" + home, "XDG_CONFIG_HOME=" + home,
                                                                                          "XDG_CACHE_HOME=" + home}),
                                   output);
        // The 120-second wait outlasts timeout's 90 plus 5 seconds, so timeout ends a hung run
        // first.
        const std::optional<int> status = browser.WaitForExit(120s);
        EXPECT_TRUE(test::ExitedWithZero(status)) << ReadTextFile(output.error);
        return ReadTextFile(output.output);
    }

    std::string PageUrl(const std::string& query) const { return server_.Url("/admin/" + query); }

    // Declaration order is construction order: scratch folder, catalogue folder, catalogue,
    // storage, handler and finally the server, each using the members above it.
    test::ScratchFolder scratch_;
    std::string catalogueFolder_ = scratch_ / "catalogue";
    CatalogueSource catalogue_{catalogueFolder_};
    FieldStorage storage_ = OpenedStorage(scratch_ / "data");
    AdminHandler handler_{*storage_.store, catalogue_, kToken};
    test::LocalHttpServer server_{[this](httplib::Server& server) { AddAdminRoutes(server, handler_); }};
};

TEST_F(AdminPageTest, ChromiumDrawsEachPlotOfTheStoresFiguresAndEscapesTheFieldsTexts) {
    ASSERT_TRUE(fs::exists(VESKER_CHROMIUM_PATH)) << "headless Chromium is needed: scripts/install-deps.sh installs it";
    const std::string url = PageUrl(std::string("?token=") + kToken);
    const std::string dom = Chromium({"--dump-dom"}, url);

    const std::string adoption = Plot(dom, "adoption");  // 3.1.0.0, 3.2.0.0 and the hostile one
    EXPECT_EQ(Count(adoption, "<path class=\"line\""), 3u) << dom;
    for (const char* legend : {">3.1.0.0</text>", ">3.2.0.0</text>", ">&lt;script&gt;alert(1)&lt;/script&gt;</text>"})
        EXPECT_NE(adoption.find(legend), std::string::npos) << legend;
    // Of the 30 days every third is labelled, today's among them; clients from 0 to 20 by 5.
    EXPECT_EQ(Count(adoption, "<text class=\"tick\""), 10u + 5u) << adoption;
    // substr(5) drops the year and its dash from the day string, leaving the month and day that
    // the tick shows.
    EXPECT_NE(adoption.find(">" + DaysEndingToday(1).last.substr(5) + "</text>"), std::string::npos) << adoption;
    // One rollout plot for each of the two catalogued releases, and no third.
    for (const char* id : {"rollout-1", "rollout-2"}) {
        const std::string rollout = Plot(dom, id);
        EXPECT_EQ(Count(rollout, "<path class=\"line\""), 2u) << id;
        EXPECT_NE(rollout.find(">installed share</text>"), std::string::npos) << id;
    }
    EXPECT_NE(Plot(dom, "rollout-1").find("3.3.0.0: rollout and installed share"), std::string::npos);
    EXPECT_EQ(Plot(dom, "rollout-3"), "");
    const std::string failures = Plot(dom, "failures");  // 3.3.0.0: install; 3.2.0.0: download, hostile
    EXPECT_EQ(Count(failures, "<rect class=\"bar\""), 3u);
    EXPECT_NE(failures.find("<title>&lt;img src=x onerror=alert(2)&gt;</title>"), std::string::npos) << failures;
    // No markup from the field or the catalogue survives as an element anywhere in the DOM.
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_EQ(dom.find("<b>"), std::string::npos);
    EXPECT_NE(dom.find("halted since 2026-12-01T00:00:00Z: installs fail &lt;b&gt;badly&lt;/b&gt;"), std::string::npos);

    const fs::path screenshot = fs::path(VESKER_SCREENSHOT_FOLDER) / "admin_report.png";
    fs::create_directories(screenshot.parent_path());
    // Removing any older picture first means the exists check proves this run wrote it.
    fs::remove(screenshot);
    Chromium({"--screenshot=" + screenshot.string(), "--window-size=1200,1600"}, url);
    ASSERT_TRUE(fs::exists(screenshot));
    EXPECT_GT(fs::file_size(screenshot), 20000u);
    // The first eight bytes must be the PNG file signature.
    EXPECT_EQ(ReadTextFile(screenshot).substr(0, 8), "\x89PNG\r\n\x1a\n");
    GError* fault = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(screenshot.c_str(), &fault);
    ASSERT_NE(picture, nullptr) << (fault ? fault->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(picture), 1200);
    EXPECT_EQ(gdk_pixbuf_get_height(picture), 1600);
    // The adoption lines of 3.2.0.0 and 3.1.0.0 (the legend's swatches alone are 144 pixels each),
    // and the halted release in red.
    EXPECT_GT(PixelsOfColour(picture, 0xd9480f), 600);
    EXPECT_GT(PixelsOfColour(picture, 0x2b8a3e), 600);
    EXPECT_GT(PixelsOfColour(picture, 0xc92a2a), 100);
    g_object_unref(picture);
}

TEST_F(AdminPageTest, WithoutTheTokenNothingOfTheFieldIsShown) {
    httplib::Client client("127.0.0.1", server_.Port());
    struct Refused {
        std::string target;
        httplib::Headers headers;
    };
    const std::string longer = std::string(kToken) + "x";
    // Each case must be refused alike: no token, an empty, shortened, longer or differently cased
    // one, a bare Bearer, the Basic scheme, and a days query without any token.
    const std::vector<Refused> cases = {
        {"/admin/", {}},
        {"/admin", {}},
        {"/admin/?token=", {}},
        {"/admin/?token=s3cret", {}},
        {"/admin/?token=" + longer, {}},
        {"/admin/?token=S3CRET-ADMIN-TOKEN", {}},
        {"/admin/", {{"Authorization", "Bearer " + longer}}},
        {"/admin/", {{"Authorization", "Bearer"}}},
        {"/admin/", {{"Authorization", std::string("Basic ") + kToken}}},
        {"/admin/?days=0", {}},
    };
    for (const Refused& refused : cases) {
        const httplib::Result answer = client.Get(refused.target, refused.headers);
        ASSERT_TRUE(answer) << refused.target;
        EXPECT_EQ(answer->status, 401) << refused.target;
        // The challenge names Bearer as the scheme to retry with.
        EXPECT_EQ(answer->get_header_value("WWW-Authenticate"), "Bearer") << refused.target;
        EXPECT_EQ(answer->body.find("3.2.0.0"), std::string::npos) << refused.target;
        EXPECT_EQ(answer->body.find("<svg"), std::string::npos) << refused.target;
    }

    // The right token is also taken as a bearer header, on the path without a trailing slash.
    const httplib::Result byHeader = client.Get("/admin", {{"Authorization", std::string("Bearer ") + kToken}});
    ASSERT_TRUE(byHeader);
    EXPECT_EQ(byHeader->status, 200);
    EXPECT_EQ(byHeader->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(byHeader->get_header_value("Cache-Control"), "no-store");
    // rfind at position 0 checks that the policy starts with default-src 'none';.
    EXPECT_EQ(byHeader->get_header_value("Content-Security-Policy").rfind("default-src 'none';", 0), 0u);
    EXPECT_NE(byHeader->body.find("<svg id=\"adoption\""), std::string::npos);
}

TEST_F(AdminPageTest, DaysAskForTheReportsLengthWithinAYear) {
    httplib::Client client("127.0.0.1", server_.Port());
    const httplib::Headers token = {{"Authorization", std::string("Bearer ") + kToken}};
    // The week's first and last days are what the page's heading must print.
    const DayRange week = DaysEndingToday(7);
    const httplib::Result weekPage = client.Get("/admin/?days=7", token);
    ASSERT_TRUE(weekPage);
    EXPECT_EQ(weekPage->status, 200);
    EXPECT_NE(weekPage->body.find("<h1>Field report, " + week.first + " to " + week.last + " (UTC)</h1>"), std::string::npos);
    const httplib::Result today = client.Get("/admin/?days=1", token);
    ASSERT_TRUE(today);
    EXPECT_EQ(Count(Plot(today->body, "adoption"), "<text class=\"tick\" x=\"344.0\""), 1u);  // one day, in the middle
    // Each is answered with 400 even with a valid token: zero, above 366, negative, trailing
    // characters, empty, and a number too large for a 32-bit int.
    for (const char* days : {"0", "367", "-1", "7x", "", "99999999999"}) {
        const httplib::Result answer = client.Get(std::string("/admin/?days=") + days, token);
        ASSERT_TRUE(answer) << days;
        EXPECT_EQ(answer->status, 400) << days;
        EXPECT_EQ(answer->body.find("<svg"), std::string::npos) << days;
    }
    // 366 is the largest length accepted.
    EXPECT_EQ(client.Get("/admin/?days=366", token)->status, 200);
}

TEST(AdminToken, TheFirstLineTrimmedAndNothingElse) {
    test::ScratchFolder scratch;
    const std::string path = scratch / "token";
    // The leading spaces and tab and the trailing space and carriage return are trimmed, and the
    // second line is ignored.
    WriteTextFile(path, "  \tabc-123 \r\nsecond line\n");
    std::string error;
    EXPECT_EQ(ReadAdminToken(path, error), "abc-123") << error;
    // An empty file, a blank first line, or a token only on the second line yields no token, with
    // the file's path in the error.
    for (const char* unusable : {"", "\n", "   \r\n", "\nthe token on the second line\n"}) {
        WriteTextFile(path, unusable);
        error.clear();
        EXPECT_EQ(ReadAdminToken(path, error), std::nullopt) << unusable;
        EXPECT_NE(error.find(path), std::string::npos) << unusable;
    }
    // A missing file yields no token either.
    EXPECT_EQ(ReadAdminToken(scratch / "missing", error), std::nullopt);
    EXPECT_EQ(ReadAdminToken(scratch.Path().string(), error), std::nullopt);  // a folder
}

}  // namespace
}  // namespace vesker
