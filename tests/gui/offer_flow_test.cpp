/*
 * Drives the updater dialog on the real window and page through an update offer, against a local
 * HTTP server that answers the package download only once the test releases it. Each test writes a
 * config whose check URL points at that server and a profile with an autoset mode, starts the
 * dialog and delivers an offer. It then follows page titles, whether the window is mapped, and
 * page content, and clicks elements of the page. The download handler blocks until ReleasePackage,
 * so a test can look at the window while the download is still under way.
 */
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "gui/desktop_fixture.h"
#include "gui/page_probe.h"
#include "net/local_http_server.h"
#include "platform/main_loop.h"

namespace vesker::test {
namespace {

using platform::IterateMainLoopUntil;

// An offer whose package the server hands out only once the test lets it go, so the test
// can look at the window while the download is under way.
class OfferFlowTest : public DesktopDialogFixture {
protected:
    // The destructor body runs before the members are destroyed, so a handler still blocked is let
    // go before server_ shuts down.
    ~OfferFlowTest() override { ReleasePackage(); }

    // A background run (no argument) whose first page is the offer of a package of `sizeMb`.
    void StartBackground(const std::string& autoSet, const std::string& sizeMb = "5") {
        // The check URL points at this test's server, and the profile's autoset decides which page
        // and window state follow the offer.
        WriteConfig("<url>" + server_.Url("/check") +
                    "</url><downloadPath>./download</downloadPath>"
                    "<setting MOT=\"1\"/>");
        WriteLocalProfile("<autoset>" + autoSet + "</autoset>");
        Start();
        // The offer names the /packages base and pkg.zip, which match the only route the server
        // answers; the description's quotes are checked later as shown text.
        Deliver(CheckResponse{OfferResponse("Version=\"9.0\" Size=\"" + sizeMb + "\" Filename=\"pkg.zip\" URL=\"" +
                                                              server_.Url("/packages") + "\"",
                                                          "Faster sync; \"quoted\" notes")});
    }

    // Turns true as soon as one request has reached the handler, even while that request is still
    // blocked there.
    bool PackageRequested() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_ > 0;
    }

    // Sets the flag under the lock and wakes every waiting handler; a second call changes nothing,
    // as the flag is only ever set to true.
    void ReleasePackage() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        releasedChanged_.notify_all();
    }

    std::string InPage(const std::string& script) { return EvaluateInPage(View(), script); }

    // The id of the settings choice marked as selected, as the page shows it.
    std::string SelectedChoice() {
        // Only choices that carry both the selected class and aria-checked true count, and several
        // would be joined with spaces, so any disagreement shows up in the result.
        return InPage("Array.from(document.querySelectorAll('.choice.selected[aria-checked=true]'))"
                      ".map(function (c) { return c.id; }).join(' ')");
    }

private:
    std::mutex mutex_;
    std::condition_variable releasedChanged_;
    int requests_ = 0;
    bool released_ = false;
    // Each request is counted, then waits under mutex_ until released_ is set, and only then gets
    // a body that is not a zip.
    LocalHttpServer server_{[this](httplib::Server& server) {
        server.Get("/packages/pkg.zip", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++requests_;
            // The wait gives up the lock while blocked, so PackageRequested and ReleasePackage can
            // take it in the meantime.
            releasedChanged_.wait(lock, [this] { return released_; });
            response.set_content("not a zip", "application/zip");
        });
    }};
};

TEST_F(OfferFlowTest, DownloadThenAskFetchesThePackageWhileTheWindowStaysHidden) {
    StartBackground("1");
    ASSERT_NE(View(), nullptr);
    ASSERT_TRUE(WaitForPageTitle(View(), "download")) << "the offer page moves on by itself";
    ASSERT_TRUE(IterateMainLoopUntil([&] { return PackageRequested(); }, 15000));
    // While the package is held back, the window must not be mapped yet.
    EXPECT_FALSE(IsMapped(Window()));

    ReleasePackage();
    ASSERT_TRUE(IterateMainLoopUntil([&] { return IsMapped(Window()); }, 15000)) << "the downloaded offer is shown";
    EXPECT_TRUE(WaitForPageTitle(View(), "newver"));
}

TEST_F(OfferFlowTest, TheUserReadsTheDetailsThenUpdates) {
    StartBackground("2");
    ASSERT_NE(View(), nullptr);
    ASSERT_TRUE(WaitForPageTitle(View(), "newver"));
    ASSERT_TRUE(IterateMainLoopUntil([&] { return IsMapped(Window()); }, 15000)) << "the offer shows the window";

    // A click on an element inside the update button is not the update button's click.
    InPage(
        "var child = document.createElement('b'); child.textContent = '!';"
        "document.getElementById('newver_btn_update').appendChild(child); child.click()");
    InPage("document.getElementById('newver_link_detail').click()");
    ASSERT_TRUE(WaitForPageTitle(View(), "detail"));
    // Neither the click on the child nor the details link may have started a download.
    EXPECT_FALSE(PackageRequested());
    ASSERT_TRUE(IterateMainLoopUntil(
        [&] { return InPage("document.getElementById('detail_version').textContent") == "9.0"; }, 15000));
    EXPECT_EQ(InPage("document.getElementById('detail_description').textContent"), "Faster sync; \"quoted\" notes");

    // The link back to the offer is found by its href.
    InPage("document.querySelector('a[href=\"#/newver\"]').click()");
    ASSERT_TRUE(WaitForPageTitle(View(), "newver"));
    InPage("document.getElementById('newver_btn_update').click()");
    ASSERT_TRUE(WaitForPageTitle(View(), "download"));
    EXPECT_TRUE(IterateMainLoopUntil([&] { return PackageRequested(); }, 15000))
        << "the update button starts the download";
}

// The offer page names the version, the size and the kind of package under its heading, all
// sent before the page existed.
TEST_F(OfferFlowTest, TheFirstPageOfABackgroundRunNamesVersionSizeAndAFullPackage) {
    // The size of 25 given in the offer is expected to appear as "25 MB".
    StartBackground("2", "25");
    ASSERT_NE(View(), nullptr);
    ASSERT_TRUE(WaitForPageTitle(View(), "newver"));
    ASSERT_TRUE(IterateMainLoopUntil([&] { return IsMapped(Window()); }, 15000));
    EXPECT_TRUE(IterateMainLoopUntil(
        [&] { return InPage("document.getElementById('newver_package_type').textContent") == "Full installer"; },
        15000));
    EXPECT_EQ(InPage("document.getElementById('newver_package_type').hidden"), "false");
    EXPECT_EQ(InPage("document.getElementById('newver_version').textContent"), "Version 9.0");
    EXPECT_EQ(InPage("document.getElementById('newver_size').textContent"), "25 MB");
    // Shown, right under the heading.
    EXPECT_EQ(InPage("(function () {"
                     " var heading = document.querySelector('[data-route=newver] h1').getBoundingClientRect();"
                     " var facts = document.getElementById('newver_facts').getBoundingClientRect();"
                     " return facts.height > 0 && facts.top >= heading.bottom"
                     "     && facts.top - heading.bottom < 20; })()"),
              "true");
    SaveWindowPicture(Window(), "newver-version-size");
}

TEST_F(OfferFlowTest, TheSettingsPageShowsTheModeInForceAndSavesANewChoice) {
    // autoset 3 must show on the settings page as the manual choice.
    StartBackground("3");
    ASSERT_NE(View(), nullptr);
    ASSERT_TRUE(WaitForPageTitle(View(), "newver"));
    ASSERT_TRUE(IterateMainLoopUntil([&] { return IsMapped(Window()); }, 15000));

    ASSERT_TRUE(ClickPageElement(Window(), View(), "a[href=\"#/setting\"]"));
    ASSERT_TRUE(WaitForPageTitle(View(), "setting"));
    EXPECT_TRUE(IterateMainLoopUntil([&] { return SelectedChoice() == "radio_manual"; }, 15000)) << SelectedChoice();
    SaveWindowPicture(Window(), "setting-manual");

    ASSERT_TRUE(ClickPageElement(Window(), View(), "#radio_notifyme"));
    // The click is saved to the profile as autoset 2, the value of radio_notifyme.
    EXPECT_TRUE(IterateMainLoopUntil([&] { return SavedProfileValue("autoset") == "2"; }, 15000))
        << SavedProfileValue("autoset");
    EXPECT_EQ(SelectedChoice(), "radio_notifyme");
    SaveWindowPicture(Window(), "setting-notifyme");
    // Changing the mode must not start a download.
    EXPECT_FALSE(PackageRequested());
}

// The copy in the temporary folder shows the installed profile's mode and keeps the user's
// choices there, so they hold for the next run.
TEST_F(OfferFlowTest, ChoicesClickedInTheCopysWindowLandInTheInstalledProfile) {
    // Sets up a copy of the updater in the private temporary folder, with its own page bundle and
    // config, and a file that names the installed updater's folder on one line.
    const std::string copy = PrivateTempFolder() + "VeskerUpdate/";
    std::filesystem::create_directories(copy + "config");
    InstallPageBundle(copy);
    WriteTextFile(copy + "config/config.xml", "<rootconfig><url>http://127.0.0.1:9/u</url></rootconfig>");
    WriteTextFile(copy + "config/installed-updater", UpdaterFolder() + "\n");
    WriteLocalProfile("<autoset>3</autoset>");
    Start({}, copy);
    Deliver(CheckResponse{OfferResponse("Version=\"9.0\" Size=\"5\"")});
    ASSERT_NE(View(), nullptr);
    ASSERT_TRUE(WaitForPageTitle(View(), "newver"));
    ASSERT_TRUE(IterateMainLoopUntil([&] { return IsMapped(Window()); }, 15000));

    ASSERT_TRUE(ClickPageElement(Window(), View(), "a[href=\"#/setting\"]"));
    ASSERT_TRUE(WaitForPageTitle(View(), "setting"));
    EXPECT_TRUE(IterateMainLoopUntil([&] { return SelectedChoice() == "radio_manual"; }, 15000)) << SelectedChoice();
    ASSERT_TRUE(ClickPageElement(Window(), View(), "#radio_notifyme"));
    EXPECT_TRUE(IterateMainLoopUntil([&] { return SavedProfileValue("autoset") == "2"; }, 15000));

    InPage("location.hash = '#/newver'");
    ASSERT_TRUE(WaitForPageTitle(View(), "newver"));
    ASSERT_TRUE(ClickPageElement(Window(), View(), "#newver_link_ignore"));
    // Skipping the offer ends the dialog, and ckset 0 and the skipped version are read from the
    // installed profile.
    EXPECT_TRUE(IterateMainLoopUntil([&] { return dialog->HasEnded(); }, 15000)) << "skipping ends the run";
    EXPECT_EQ(SavedProfileValue("ckset"), "0");
    EXPECT_EQ(SavedProfileValue("newver"), "9.0");
    EXPECT_FALSE(std::filesystem::exists(copy + "config/local.xml")) << "the copy keeps no profile of its own";
}

}  // namespace
}  // namespace vesker::test
