/*
 * Drives the update workflow's timers against a local HTTP server that counts every POST it gets
 * and answers each with an update response that has an error message and no version. Each test
 * writes the configuration (the server's check URL, plus an optional setting) and the local
 * profile (an optional autoset), then starts the workflow in the foreground or the background. It
 * then fires a timer by hand with OnTimer, or lets the main loop run with RunLoopUntil, and checks
 * the routes, window calls, check count, stage and timer periods. The last test delivers events
 * from another thread through the workflow's handle.
 */
#include <atomic>
#include <thread>

#include "net/local_http_server.h"
#include "update/workflow_fixture.h"

namespace vesker::test {
namespace {

// A check service that only counts the checks it receives.
class WorkflowTimersTest : public WorkflowFixture {
protected:
    // `setting` holds the attributes of config.xml's <setting/>, if any.
    void StartWith(const std::string& autoSet, bool foreground, const std::string& setting = "") {
        // The setting element is written only when attributes are given, so an empty `setting`
        // leaves CHECK_HOURS and the other settings unset.
        WriteConfig("<url>" + server_.Url("/check") + "</url>" + (setting.empty() ? "" : "<setting " + setting + "/>"));
        // An empty autoSet writes an empty profile, which is the "" case of the update-mode table.
        WriteLocalProfile(autoSet.empty() ? "" : "<autoset>" + autoSet + "</autoset>");
        Start(foreground);
    }

    // Atomic because the server's handler increments it on the server's thread while the test
    // reads it on its own.
    std::atomic<int> checks_{0};
    // The ".*" route catches a POST to any path, so every check is counted wherever it is sent.
    LocalHttpServer server_{[this](httplib::Server& server) {
        server.Post(".*", [this](const httplib::Request&, httplib::Response& response) {
            ++checks_;
            // With no version in the reply, each check that completes ends on the "info" route,
            // which the tests wait for.
            response.set_content("<updateresponse><ErrMsg>no Version</ErrMsg></updateresponse>", "text/xml");
        });
    }};
};

TEST_F(WorkflowTimersTest, ForegroundShowsLoadingAndChecksSoon) {
    StartWith("2", true);
    EXPECT_EQ(view->routes, std::vector<std::string>{"loading"});
    EXPECT_TRUE(workflow->LaunchedWithArgument());
    // The 15000 ms limit leaves ample room past the 2 s delay named in the message.
    ASSERT_TRUE(RunLoopUntil([&] { return view->LastRoute() == "info"; }, 15000)) << "timer 1 checks after 2 s";
    EXPECT_EQ(checks_.load(), 1);
    EXPECT_FALSE(workflow->IsTimerRunning(kCheckTimer)) << "timer 1 runs once";
}

TEST_F(WorkflowTimersTest, BackgroundStartShowsNothingAndWaitsLong) {
    StartWith("2", false);
    EXPECT_TRUE(view->routes.empty());
    EXPECT_TRUE(view->windowCalls.empty());
    EXPECT_TRUE(workflow->IsTimerRunning(kCheckTimer));
    // Three seconds is past the foreground delay of 2 s, yet no check arrives, though the check
    // timer is running.
    EXPECT_FALSE(RunLoopUntil([&] { return checks_.load() > 0; }, 3000)) << "no quick check without MOT";
}

TEST_F(WorkflowTimersTest, CheckTimerFollowsTheUpdateMode) {
    struct TimerCase {
        const char* autoSet;
        bool foreground;
        bool checks;
        std::vector<std::string> windowCalls;
    };
    // Each row gives the autoset value and the start mode, whether firing the check timer leads to
    // a POST, and the window calls expected after firing. Only manual mode ("3") in the background
    // makes no check and stays Idle, and only "0" and "1" in the background hide the window.
    const TimerCase cases[] = {
        {"3", false, false, {}},
        {"3", true, true, {}},  // a person asked: the manual mode checks too
        {"0", false, true, {"hide"}},
        {"1", false, true, {"hide"}},
        {"1", true, true, {}},
        {"2", false, true, {}},
        {"", false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("autoset '") + c.autoSet + (c.foreground ? "' foreground" : "' background"));
        // The server and its count last across cases while StartWith restarts the workflow, so the
        // count is reset for each row.
        checks_ = 0;
        StartWith(c.autoSet, c.foreground);
        // The timer is fired directly instead of waiting out its period.
        workflow->OnTimer(kCheckTimer);
        EXPECT_FALSE(workflow->IsTimerRunning(kCheckTimer));
        EXPECT_EQ(view->windowCalls, c.windowCalls);
        if (c.checks) {
            EXPECT_TRUE(RunLoopUntil([&] { return checks_.load() == 1 && view->LastRoute() == "info"; }));
        } else {
            // A short 300 ms window is enough to show that no check was sent.
            EXPECT_FALSE(RunLoopUntil([&] { return checks_.load() > 0; }, 300));
            EXPECT_EQ(workflow->Stage(), WorkflowStage::Idle);
        }
    }
}

// The background updater checks again every CHECK_HOURS (the configuration's, or the policy's),
// counted from its last check and stretched by up to 10 %; a foreground run checks once.
TEST_F(WorkflowTimersTest, CheckHoursBringTheBackgroundCheckBack) {
    // One hour is 3,600,000 ms. With CHECK_HOURS="2", the period must lie between 7,200,000 and
    // 7,920,000 ms, which is the 10 % stretch.
    constexpr double kHourMs = 3600.0 * 1000;
    const struct {
        const char* name;
        std::string setting;
        std::string policy;
        bool foreground;
        int hours;  // 0: the check does not come back
    } cases[] = {
        {"configured", "CHECK_HOURS=\"2\"", "", false, 2},
        {"the policy's wins", "CHECK_HOURS=\"2\"", "<policy checkHours=\"5\"/>", false, 5},
        {"not a number", "CHECK_HOURS=\"soon\"", "", false, 0},
        {"beyond a month", "CHECK_HOURS=\"721\"", "", false, 0},
        {"not given", "", "", false, 0},
        {"foreground", "CHECK_HOURS=\"2\"", "", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        checks_ = 0;
        // Cleared so that a policy written for an earlier row does not apply to this one.
        policyPath.clear();
        if (!c.policy.empty()) WritePolicy(c.policy);
        StartWith("2", c.foreground, c.setting);
        workflow->OnTimer(kCheckTimer);
        // The period is read only after the check has finished, because the next check is counted
        // from the last one.
        ASSERT_TRUE(RunLoopUntil([&] { return checks_.load() == 1 && view->LastRoute() == "info"; }));
        const unsigned period = workflow->TimerPeriodMs(kCheckTimer);
        if (c.hours == 0) {
            EXPECT_EQ(period, 0u);
        } else {
            EXPECT_GE(period, c.hours * kHourMs);
            EXPECT_LE(period, c.hours * kHourMs * 1.1);
        }
    }
}

// With updates off by the administrator, no check leaves the machine; a person who asked
// learns why.
TEST_F(WorkflowTimersTest, UpdatesOffByPolicyCheckNothing) {
    WritePolicy("<policy updates=\"off\"/>");
    StartWith("0", false);
    workflow->OnTimer(kCheckTimer);
    // "A" is the suite's own request: the test expects no check and no reason recorded. "M",
    // below, comes from the suite's user and gets the Policy reason.
    workflow->OnCheckRequested("A");
    workflow->StartCheck();
    EXPECT_FALSE(RunLoopUntil([&] { return checks_.load() > 0; }, 300));
    EXPECT_FALSE(workflow->InfoReason().has_value());

    workflow->OnCheckRequested("M");
    workflow->StartCheck();
    EXPECT_EQ(workflow->InfoReason(), vesker::InfoReason{FailureReason::Policy});

    // A foreground start under the same policy also shows "info" with the Policy reason, and the
    // count stays at zero for the whole test.
    StartWith("2", true);
    workflow->OnTimer(kCheckTimer);
    EXPECT_EQ(workflow->InfoReason(), vesker::InfoReason{FailureReason::Policy});
    EXPECT_EQ(view->LastRoute(), "info");
    EXPECT_EQ(checks_.load(), 0);
}

TEST_F(WorkflowTimersTest, StageTimerStepsToEightyAndStops) {
    StartWith("2", true);
    workflow->StartTimer(kUnpackTimer);
    ASSERT_TRUE(RunLoopUntil([&] { return !workflow->IsTimerRunning(kUnpackTimer); }));
    std::vector<std::string> expected;
    // The expected calls run from "unpress 10" to "unpress 80", eight in all.
    for (int percent = 10; percent <= 80; percent += 10) expected.push_back("unpress " + std::to_string(percent));
    EXPECT_EQ(view->calls, expected);
}

TEST_F(WorkflowTimersTest, StopTimerStopsTheLastStarted) {
    StartWith("2", true);
    workflow->StartTimer(kInstallTimer);
    // The check timer started by StartWith is still running afterwards, so StopTimer acted only on
    // the install timer.
    EXPECT_TRUE(workflow->StopTimer());
    EXPECT_FALSE(workflow->IsTimerRunning(kInstallTimer));
    EXPECT_TRUE(workflow->IsTimerRunning(kCheckTimer));
    EXPECT_FALSE(workflow->StopTimer()) << "already gone";
}

TEST_F(WorkflowTimersTest, EventsFromWorkerThreadsArriveWithTheirDataAndStopWithTheWorkflow) {
    StartWith("2", true);
    WorkflowHandle handle = workflow->Handle();
    // The handle is copied into another thread, and Deliver is called there. The events are
    // handled later on the main loop.
    std::thread([handle] {
        handle.Deliver(CheckResponse{"<updateresponse><ErrMsg>no Version</ErrMsg></updateresponse>"});
        handle.Deliver(Failure{FailureReason::NoDisk});
    }).join();
    ASSERT_TRUE(RunLoopUntil([&] { return workflow->InfoReason() == InfoReason{FailureReason::NoDisk}; }));
    // One route comes from the start and one from each of the two delivered events.
    EXPECT_EQ(view->routes, (std::vector<std::string>{"loading", "info", "info"}));

    // What arrives once the workflow is gone, or still waits when it goes, is dropped.
    handle.Deliver(Failure{FailureReason::Post});
    Stop();
    handle.Deliver(Failure{FailureReason::Post});
    // The predicate never holds, so the loop runs the full 100 ms, giving any leftover event a
    // chance to show up.
    RunLoopUntil([] { return false; }, 100);
    EXPECT_EQ(view->routes.size(), 3u);
}

}  // namespace
}  // namespace vesker::test
