/*
 * Tests the dialog's start-up, check timer, stage timers, close buttons, worker-thread events and
 * install stage against a real local HTTP check service. The server counts every POST and answers
 * each one with no Version, so a test can tell whether and when a check happened. It pumps the
 * main loop with RunLoopUntil until a condition holds or the wait runs out. StartWith writes a
 * config that points at this server and an optional autoset into local.xml before each start.
 */
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/dialog_fixture.h"
#include "net/local_http_server.h"

namespace vesker::test {
namespace {

// A check service that only counts the checks it receives.
class DialogLifecycleTest : public DialogFixture {
protected:
    // An empty mot leaves out the setting element, and an empty autoSet leaves local.xml with no
    // autoset at all.
    void StartWith(const std::string& autoSet, const std::vector<std::string>& arguments, const std::string& mot = "") {
        host = std::make_shared<RecordingHost>();
        WriteConfig("<url>" + server_.Url("/check") + "</url>" +
                    (mot.empty() ? "" : "<setting MOT=\"" + mot + "\"/>"));
        WriteLocalProfile(autoSet.empty() ? "" : "<autoset>" + autoSet + "</autoset>");
        Start(arguments);
    }

    // The server thread increments this count while the test thread reads it, so it is atomic.
    std::atomic<int> checks_{0};
    LocalHttpServer server_{[this](httplib::Server& server) {
        server.Post(".*", [this](const httplib::Request&, httplib::Response& response) {
            ++checks_;
            // Answering with no Version ends each check on the info page, which the foreground
            // test waits for.
            response.set_content("<updateresponse><ErrMsg>no Version</ErrMsg></updateresponse>", "text/xml");
        });
    }};
};

TEST_F(DialogLifecycleTest, ForegroundShowsLoadingAndChecksSoon) {
    StartWith("2", {"anything"});
    EXPECT_EQ(host->routes, std::vector<std::string>{"loading"});
    EXPECT_TRUE(dialog->LaunchedWithArgument());
    // The 15-second wait leaves room for the 2-second quick check and the HTTP round trip.
    ASSERT_TRUE(RunLoopUntil([&] { return host->LastRoute() == "info"; }, 15000)) << "timer 1 checks after 2 s";
    EXPECT_EQ(checks_.load(), 1);
    EXPECT_FALSE(dialog->IsTimerRunning(kCheckTimer)) << "timer 1 runs once";
}

TEST_F(DialogLifecycleTest, BackgroundStartShowsNothingAndWaitsLong) {
    StartWith("2", {});
    EXPECT_EQ(host->title, "Vesker Upgrade");
    EXPECT_TRUE(host->routes.empty());
    EXPECT_TRUE(host->windowCalls.empty());
    EXPECT_TRUE(dialog->IsTimerRunning(kCheckTimer));
    // In the background with no MOT, no check arrives within 3 seconds, although the check timer
    // is running.
    EXPECT_FALSE(RunLoopUntil([&] { return checks_.load() > 0; }, 3000)) << "no quick check without MOT";
}

TEST_F(DialogLifecycleTest, CheckTimerFollowsTheUpdateMode) {
    struct TimerCase {
        const char* autoSet;
        bool foreground;
        bool checks;
        std::vector<std::string> windowCalls;
    };
    // Mode 3 never checks. Modes 0 and 1 hide the window in the background, mode 1 in the
    // foreground does not hide it, and mode 2 and an empty autoset check without touching the
    // window. In every case the timer stops after firing once by hand.
    const TimerCase cases[] = {
        {"3", false, false, {}},
        {"3", true, false, {}},
        {"0", false, true, {"hide"}},
        {"1", false, true, {"hide"}},
        {"1", true, true, {}},
        {"2", false, true, {}},
        {"", false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("autoset '") + c.autoSet + (c.foreground ? "' foreground" : "' background"));
        // The server outlives each case, so the count is reset.
        checks_ = 0;
        StartWith(c.autoSet, c.foreground ? std::vector<std::string>{"show"} : std::vector<std::string>{});
        dialog->OnTimer(kCheckTimer);
        EXPECT_FALSE(dialog->IsTimerRunning(kCheckTimer));
        EXPECT_EQ(host->windowCalls, c.windowCalls);
        if (c.checks) {
            EXPECT_TRUE(RunLoopUntil([&] { return checks_.load() == 1; }));
        } else {
            EXPECT_FALSE(RunLoopUntil([&] { return checks_.load() > 0; }, 300));
        }
        dialog.reset();
    }
}

TEST_F(DialogLifecycleTest, StageTimerStepsToEightyAndStops) {
    StartWith("2", {"show"});
    host->scripts.clear();
    dialog->StartTimer(kUnpackTimer);
    ASSERT_TRUE(RunLoopUntil([&] { return !dialog->IsTimerRunning(kUnpackTimer); }));
    std::vector<std::string> expected;
    // The unpack timer sends 'unpress' from 10 to 80 in steps of 10, which is eight scripts, and
    // then stops itself.
    for (int percent = 10; percent <= 80; percent += 10) {
        expected.push_back("changeDownProcress('unpress','" + std::to_string(percent) + "')");
    }
    EXPECT_EQ(host->scripts, expected);
}

TEST_F(DialogLifecycleTest, StopTimerStopsTheLastStarted) {
    StartWith("2", {"show"});
    dialog->StartTimer(kInstallTimer);
    // StopTimer stops only the timer started last; the check timer keeps running, and a second
    // call returns false.
    EXPECT_TRUE(dialog->StopTimer());
    EXPECT_FALSE(dialog->IsTimerRunning(kInstallTimer));
    EXPECT_TRUE(dialog->IsTimerRunning(kCheckTimer));
    EXPECT_FALSE(dialog->StopTimer()) << "already gone";
}

TEST_F(DialogLifecycleTest, CloseButtonEndsForegroundAndHidesBackground) {
    StartWith("2", {});
    dialog->OnCloseButton();
    EXPECT_FALSE(dialog->HasEnded());
    EXPECT_EQ(host->windowCalls, std::vector<std::string>{"hide"});
    dialog->OnMinimiseButton();
    EXPECT_EQ(host->windowCalls.back(), "minimise");
    dialog->OnWindowClose();
    EXPECT_TRUE(dialog->HasEnded()) << "the window manager's close ends both modes";
    // Once the dialog has ended, CurrentDialog no longer points to it.
    EXPECT_EQ(CurrentDialog(), nullptr);

    StartWith("2", {"show"});
    dialog->OnCloseButton();
    EXPECT_TRUE(dialog->HasEnded());
}

TEST_F(DialogLifecycleTest, WorkerEventsCarryTheirDataToTheMainLoop) {
    StartWith("2", {"show"});
    // Code 0 with a pointer to an int becomes download progress, and code 7 with text becomes a
    // failure reason. Both cross to the main loop and are handled only while RunLoopUntil pumps
    // it.
    std::thread worker([] {
        const int percent = 42;
        ReportStatus(0, &percent);
        ReportStatus(7, "nodisk");
    });
    worker.join();
    ASSERT_TRUE(RunLoopUntil([&] { return host->LastRoute() == "info"; }));
    EXPECT_EQ(host->scripts, std::vector<std::string>{"changeDownProcress('download','42')"});
    EXPECT_EQ(dialog->MessageText(), "nodisk");
}

TEST_F(DialogLifecycleTest, EventsAfterTheDialogEndedAreDropped) {
    StartWith("2", {"show"});
    // This event is queued before the cancel; pumping afterwards must drop it, so only the
    // start-up's loading route remains.
    ReportStatus(7, "post");
    dialog->CancelDialog();
    RunLoopUntil([] { return false; }, 100);
    EXPECT_EQ(host->routes, std::vector<std::string>{"loading"});

    // Nor does a later dialog get the events of an earlier one.
    StartWith("2", {"show"});
    ReportStatus(7, "post");
    // The first dialog's queued event is still pending when the next dialog starts and pumps the
    // loop.
    dialog.reset();
    StartWith("2", {"show"});
    RunLoopUntil([] { return false; }, 100);
    EXPECT_EQ(host->routes, std::vector<std::string>{"loading"});
}

TEST_F(DialogLifecycleTest, InstallStageRunsAnUnpackedSetterAndEndsWithoutOne) {
    // A setter unpacked without permissions is made runnable; a missing one ends the stage all the same.
    const std::string report = suite / "report.txt";
    std::filesystem::create_directories(UpdaterPath("download/install"));
    // The setter is a shell script with no execute bit; mode 0 makes it runnable and runs it with
    // -diffupdate.
    WriteTextFile(UpdaterPath("download/install/install.exe"), "#!/bin/sh\necho \"$*\" > '" + report + "'\n");
    std::filesystem::permissions(UpdaterPath("download/install/install.exe"), std::filesystem::perms::owner_read |
                                                                                  std::filesystem::perms::owner_write);
    StartWith("0", {});
    dialog->StartInstall();
    ASSERT_TRUE(RunLoopUntil([&] { return dialog->HasEnded(); }));
    EXPECT_EQ(ReadTextFile(report), "-diffupdate\n");

    std::filesystem::remove_all(UpdaterPath("download"));
    StartWith("0", {});
    dialog->StartInstall();
    // With the download folder gone there is no setter, yet the stage still reports InstallDone
    // and the dialog ends.
    EXPECT_TRUE(RunLoopUntil([&] { return dialog->HasEnded(); })) << "InstallDone without a setter";
}

}  // namespace
}  // namespace vesker::test
