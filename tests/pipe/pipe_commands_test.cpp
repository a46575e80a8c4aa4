/*
 * Tests HandlePipeRequest, which turns one pipe request into a reply text and a length, and the
 * three commands it recognises: UPDATE, DEVICE_INFO and INIT. Handle runs one request against a
 * prefilled buffer. CommandBench points both statistics hosts at a local RecordingService, so
 * posts made through a RecordingCommandTarget can be awaited and read back by path. The tests
 * check the reply, the trace written to standard error, the target's calls in order, and the
 * posted bodies. The locale test runs this binary again as a child under GB18030 and checks the
 * child's report.
 */
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/client_fixture.h"
#include "pipe/pipe_commands.h"
#include "pipe/recording_command_target.h"
#include "pipe/recording_service.h"
#include "pipe/scoped_update_search_pause.h"
#include "platform/code_page.h"
#include "stats/post_json_async.h"
#include "stats/stats_paths.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
using test::ClientFixture;
using test::RecordingCommandTarget;
using test::RecordingService;
using test::ScopedEnv;
using test::ScopedUpdateSearchPause;
using test::TargetCall;

// The reported length counts each text's terminating zero, so these give 5 and 20 bytes.
constexpr const char* kKnown = "3ks.";
constexpr const char* kUnknown = "not record command!";

struct Answer {
    std::string text;
    std::uint32_t length = 0;
};

// The buffer is filled with 'x' first, so text read up to the first zero matches only if
// HandlePipeRequest wrote its own terminating zero.
Answer Handle(const std::string& request, SuiteCommandTarget* target) {
    std::array<char, kPipeBufferSize> reply{};
    reply.fill('x');  // whatever was there before is overwritten
    Answer answer;
    HandlePipeRequest(request.c_str(), reply, answer.length, target);
    answer.text = reply.data();
    return answer;
}

// A recording target whose statistics are posted for real to `service`, which both statistics
// hosts point at.
struct CommandBench {
    // Members are built in declaration order: the service exists before its host and port go into
    // both variables, and both are set before the client and target are made.
    RecordingService service;
    ScopedEnv dcsHost{"VESKER_DCS_HOST", service.HostAndPort()};
    ScopedEnv suiteHost{"VESKER_SUITE_HOST", service.HostAndPort()};
    ClientFixture client;
    RecordingCommandTarget target{JsonPosterFor(client.settings)};
};

// Keys must be exactly UPDATE or INIT, quoted with double or single quotes. Leading spaces are
// accepted but a tab or newline is not. In the last case the 17-character command plus 4079 spaces
// fills all 4096 bytes.
TEST(HandlePipeRequest, RepliesWithOneOfTwoTextsAndCountsTheirZero) {
    // With no pause, the UPDATE cases do not wait before the check starts.
    ScopedUpdateSearchPause noPause(0ms);
    RecordingCommandTarget target{JsonPoster()};
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"UPDATE":"Auto"})", kKnown},           {R"({'UPDATE':'Manual'})", kKnown},
        {R"(  { "UPDATE" : "None" }  )", kKnown},   {R"({"INIT":{"x":"ab"}})", kKnown},
        {R"({UPDATE:"Auto"})", kUnknown},           {R"({"Update":"Auto"})", kUnknown},
        {R"({"UPDATE':"Auto"})", kUnknown},         {"\t{\"UPDATE\":\"Auto\"}", kUnknown},
        {"\n{\"UPDATE\":\"Auto\"}", kUnknown},      {R"(["UPDATE"])", kUnknown},
        {"", kUnknown},                             {"hello", kUnknown},
        {"{\"UPDATE\":\"Auto\"}" + std::string(4096 - 17, ' '), kKnown},
    };
    for (const auto& [request, expected] : cases) {
        Answer answer = Handle(request, &target);
        EXPECT_EQ(answer.text, expected) << request;
        // For example, kKnown has 4 characters, so the expected length is 5.
        EXPECT_EQ(answer.length, std::string(expected).size() + 1) << request;
    }
}

TEST(HandlePipeRequest, TracesTheRequest) {
    testing::internal::CaptureStderr();
    // A null target is allowed here, because the request is only traced and no command acts.
    Handle(R"({"X":1})", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "#Dudu#PipeData\n{\"X\":1}\n");
}

// Each command is still answered as known with a null target. UPDATE then writes no SearchUpdate
// trace, while INIT still writes InitData.
TEST(HandlePipeRequest, WithoutATargetTheCommandsAreAnsweredButActOnNothing) {
    CommandBench bench;
    const std::string requests[] = {R"({"UPDATE":"Manual"})",
                                    R"({"DEVICE_INFO":{"IMEI":"356938035643809","DEVICE":"K40R","APPVER":"2.1"}})",
                                    R"({"INIT":{"habit":{"a":"1"}}})"};
    testing::internal::CaptureStderr();
    for (const std::string& request : requests) {
        Answer answer = Handle(request, nullptr);
        EXPECT_EQ(answer.text, kKnown) << request;
        EXPECT_EQ(answer.length, 5u) << request;
    }
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(trace.find("#Dudu#SearchUpdate"), std::string::npos) << trace;
    EXPECT_NE(trace.find("#Dudu#InitData"), std::string::npos) << trace;
    // Had anything been sent, it would stand before the one post made through a target.
    EXPECT_EQ(Handle(R"({"INIT":{"habit":{"b":"2"}}})", &bench.target).text, kKnown);
    // Posts arrive asynchronously, so the test waits for one and then checks that it is the only
    // one.
    ASSERT_TRUE(bench.service.WaitForPosts(1));
    auto posts = bench.service.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, R"({"b":"2"})");
}

// A fresh target per case keeps each call list to this request's own two calls.
TEST(UpdateCommand, TellsTheTargetTheModeAndStartsTheCheckAfterThePause) {
    const auto pause = 200ms;
    ScopedUpdateSearchPause shortPause(pause);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"UPDATE":"Manual"})", "M"},
        {R"({'UPDATE':'Auto'})", "A"},
        {R"({"UPDATE":"Auto or Manual"})", "M"},  // "Manual" is looked for first
        {R"({"UPDATE":"x"} Auto)", "A"},          // the whole request is searched
    };
    for (const auto& [request, mode] : cases) {
        SCOPED_TRACE(request);
        RecordingCommandTarget target{JsonPoster()};
        testing::internal::CaptureStderr();
        EXPECT_EQ(Handle(request, &target).text, kKnown);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("#Dudu#SearchUpdate\n"), std::string::npos);
        const std::vector<TargetCall> calls = target.Calls();
        // The names are asserted before calls is indexed, so calls[0] and calls[1] exist.
        ASSERT_EQ(target.CallNames(), (std::vector<std::string>{"NotifyCheckRequested", "StartUpdateCheck"}));
        EXPECT_EQ(calls[0].argument, mode);
        // The timestamps must be at least the 200 ms pause apart.
        EXPECT_GE(calls[1].at - calls[0].at, pause);
    }
}

// Mode words are matched case-sensitively: "manual" and "AUTO" select nothing, and "None" is no
// mode. The check is still traced, but the target gets no call.
TEST(UpdateCommand, WithoutAModeWordItOnlyTraces) {
    ScopedUpdateSearchPause noPause(0ms);
    for (const std::string request : {R"({"UPDATE":"manual"})", R"({"UPDATE":"None"})", R"({"UPDATE":"AUTO"})"}) {
        SCOPED_TRACE(request);
        RecordingCommandTarget target{JsonPoster()};
        testing::internal::CaptureStderr();
        EXPECT_EQ(Handle(request, &target).text, kKnown);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("#Dudu#SearchUpdate\n"), std::string::npos);
        EXPECT_TRUE(target.Calls().empty());
    }
}

bool AnyContains(const std::vector<std::string>& bodies, const std::string& text) {
    for (const std::string& body : bodies)
        if (body.find(text) != std::string::npos) return true;
    return false;
}

// The exact order in which DEVICE_INFO calls the target's senders.
const std::vector<std::string> kDeviceSenders = {"SendLaunchStats", "SendSalesStats", "SendUpdateTrafficStats"};

TEST(DeviceInfoCommand, PostsTheThreeDocumentsWithTheDevice) {
    CommandBench bench;
    EXPECT_EQ(Handle(R"({"DEVICE_INFO":{"IMEI":"356938035643809","DEVICE":"K40R","APPVER":"2.1"}})", &bench.target).text,
              kKnown);
    EXPECT_EQ(bench.target.CallNames(), kDeviceSenders);
    ASSERT_TRUE(bench.service.WaitForPosts(3));
    // Bodies are looked up by everything before the first '?' in the launch path, or by the whole
    // path if it has none.
    const std::string launch = std::string(kLaunchStatsPath.substr(0, kLaunchStatsPath.find('?')));
    for (const std::string& path : {launch, std::string(kSalesStatsPath), std::string(kUpdateTrafficStatsPath)}) {
        auto bodies = bench.service.BodiesTo(path);
        ASSERT_EQ(bodies.size(), 1u) << path;
        EXPECT_NE(bodies[0].find("K40R"), std::string::npos) << path << ": " << bodies[0];
    }
    EXPECT_NE(bench.service.BodiesTo(launch)[0].find("356938035643809"), std::string::npos);
    EXPECT_NE(bench.service.BodiesTo(launch)[0].find("2.1"), std::string::npos);
}

TEST(DeviceInfoCommand, EscapedValuesAreDecodedAndReachTheServiceEscapedOnce) {
    CommandBench bench;
    // In the raw string, A\\B and x\"y are JSON escapes for A\B and x"y. Each posted document must
    // show them escaped exactly once again.
    EXPECT_EQ(Handle(R"({"DEVICE_INFO":{"IMEI":"A\\B","DEVICE":"x\"y"}})", &bench.target).text, kKnown);
    ASSERT_TRUE(bench.service.WaitForPosts(3));
    const std::string launch = std::string(kLaunchStatsPath.substr(0, kLaunchStatsPath.find('?')));
    // The launch document names the fields did and model. The other two put model and imei side by
    // side.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {launch, {R"("did":"A\\B")", R"("model":"x\"y")"}},
        {std::string(kSalesStatsPath), {R"("model":"x\"y","imei":"A\\B")"}},
        {std::string(kUpdateTrafficStatsPath), {R"("model":"x\"y","imei":"A\\B")"}},
    };
    for (const auto& [path, members] : expected) {
        const std::vector<std::string> bodies = bench.service.BodiesTo(path);
        ASSERT_EQ(bodies.size(), 1u) << path;
        for (const std::string& member : members) EXPECT_NE(bodies[0].find(member), std::string::npos) << bodies[0];
    }
}

// The first request has no value, and the second quotes its inner members with single quotes.
// Neither yields the device fields, yet all three senders run and three posts go out without
// 7654321.
TEST(DeviceInfoCommand, ARequestWithoutUsableDeviceInformationStillPostsTheDefaults) {
    for (const std::string request : {R"({"DEVICE_INFO":})", R"({'DEVICE_INFO':{'IMEI':'7654321'}})"}) {
        SCOPED_TRACE(request);
        CommandBench bench;
        EXPECT_EQ(Handle(request, &bench.target).text, kKnown);
        EXPECT_EQ(bench.target.CallNames(), kDeviceSenders);
        ASSERT_TRUE(bench.service.WaitForPosts(3));
        std::vector<std::string> bodies;
        for (const auto& post : bench.service.Posts()) bodies.push_back(post.body);
        EXPECT_FALSE(AnyContains(bodies, "7654321"));
    }
}

// The posted body is the value inside INIT's member. {}, "ab" and "" are at most four characters
// even with quotes, while {"a":"1"} has nine.
TEST(InitCommand, PostsAPayloadLongerThanFourCharactersUnchanged) {
    CommandBench bench;
    // The short ones go first: had they been posted, they would stand before the long one.
    for (const std::string request : {R"({"INIT":{"x":{}}})", R"({"INIT":{"x":"ab"}})", R"({"INIT":{"x":""}})"})
        EXPECT_EQ(Handle(request, &bench.target).text, kKnown) << request;
    testing::internal::CaptureStderr();
    // Spaces around the key and colon do not stop recognition.
    EXPECT_EQ(Handle(R"({ "INIT" : {"habit":{"a":"1"}} })", &bench.target).text, kKnown);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("#Dudu#InitData"), std::string::npos);
    // The short payloads made no call on the target at all.
    EXPECT_EQ(bench.target.CallNames(), std::vector<std::string>{"SendHabitStats"});
    ASSERT_TRUE(bench.service.WaitForPosts(1));
    auto posts = bench.service.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, std::string(kHabitStatsPath));
    EXPECT_EQ(posts[0].body, R"({"a":"1"})");
}

// The suite writes in the locale's character set. Run again as a process of its own under
// zh_CN.GB18030, the device's text and the habit document reach the statistics services as
// the same characters in UTF-8; a byte that is no character there becomes U+FFFD. "乗" ends
// in the byte of a backslash and "亇" in that of a closing brace: neither starts an escape
// nor ends the text.
TEST(DeviceInfoCommand, TextInTheLocalesCharacterSetReachesTheServicesAsUtf8) {
    // Without the marker variable, this is the parent run. It starts this same test in a child
    // under the locale and only checks the child's outcome.
    if (std::getenv("VESKER_IN_TEST_LOCALE") == nullptr) {
        const std::string locales = VESKER_TEST_LOCALE_FOLDER;
        if (!std::filesystem::exists(locales + "/zh_CN.GB18030/LC_CTYPE"))
            GTEST_SKIP() << "the test locale was not compiled: Debian's locales package is missing";
        const testing::TestInfo* self = testing::UnitTest::GetInstance()->current_test_info();
        test::ScratchFolder scratch;
        const std::string output = scratch / "under-gb18030.txt";
        // /proc/self/exe reruns this binary, filtered to this one test. The child gets LC_ALL,
        // LOCPATH pointing at the compiled locales, and the marker that sends it down the other
        // branch.
        test::ChildProcess child(std::filesystem::read_symlink("/proc/self/exe").string(),
                                 {std::string("--gtest_filter=") + self->test_suite_name() + "." + self->name()},
                                 test::EnvironmentWith({"LANG", "LC_CTYPE", "LC_ALL"},
                                                       {"LC_ALL=zh_CN.GB18030", "LOCPATH=" + locales,
                                                        "VESKER_IN_TEST_LOCALE=1"}),
                                 output);
        const std::optional<int> status = child.WaitForExit(60s);
        const std::string report = test::ReadTextFile(output);
        EXPECT_TRUE(test::ExitedWithZero(status)) << report;
        // The summary line is required as well as the zero exit, so a child that skipped the test
        // does not count as passing.
        EXPECT_NE(report.find("[  PASSED  ] 1 test."), std::string::npos) << report;
        return;
    }

    // Checked first, so the byte comparisons below only run where the narrow character set really
    // is GB18030.
    ASSERT_EQ(platform::NarrowCharset(), "GB18030");
    CommandBench bench;
    const std::string gbk = "{\"DEVICE_INFO\":{\"IMEI\":\"35\xD6\xD0\xFF\",\"DEVICE\":\"K40\xCE\xC4\x81\\n\x81}\"}}";
    EXPECT_EQ(Handle(gbk, &bench.target).text, kKnown);
    EXPECT_EQ(Handle("{\"INIT\":{\"habit\":{\"a\":\"\xD6\xD0\xCE\xC4\"}}}", &bench.target).text, kKnown);
    // Four posts are expected: three from DEVICE_INFO and one habit document from INIT.
    ASSERT_TRUE(bench.service.WaitForPosts(4));

    const std::string model = "\"model\":\"K40\xE6\x96\x87\xE4\xB9\x97n\xE4\xBA\x87\"";
    const std::string imei = "35\xE4\xB8\xAD\xEF\xBF\xBD";
    const std::string launch = std::string(kLaunchStatsPath.substr(0, kLaunchStatsPath.find('?')));
    // The model and IMEI must reach all three device documents in the same converted form.
    for (const std::string& path : {launch, std::string(kSalesStatsPath), std::string(kUpdateTrafficStatsPath)}) {
        const std::vector<std::string> bodies = bench.service.BodiesTo(path);
        ASSERT_EQ(bodies.size(), 1u) << path;
        EXPECT_NE(bodies[0].find(model), std::string::npos) << path << ": " << bodies[0];
        EXPECT_NE(bodies[0].find(imei), std::string::npos) << path << ": " << bodies[0];
    }
    // The habit document is posted whole, with its value converted and no other text.
    EXPECT_EQ(bench.service.BodiesTo(std::string(kHabitStatsPath)),
              std::vector<std::string>{"{\"a\":\"\xE4\xB8\xAD\xE6\x96\x87\"}"});
}

}  // namespace
}  // namespace vesker
