#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/client_fixture.h"
#include "pipe/pipe_commands.h"
#include "pipe/recording_service.h"
#include "stats/stats_paths.h"
#include "support/scoped_env.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
using test::ClientFixture;
using test::RecordingService;
using test::ScopedEnv;

constexpr const char* kKnown = "3ks.";
constexpr const char* kUnknown = "not record command!";

struct Answer {
    std::string text;
    std::uint32_t length = 0;
};

Answer Handle(const std::string& request) {
    std::array<char, kPipeBufferSize> reply{};
    reply.fill('x');  // whatever was there before is overwritten
    Answer answer;
    HandlePipeRequest(request.c_str(), reply, answer.length);
    answer.text = reply.data();
    return answer;
}

// A client whose check goes to `service`, with no pause before the check.
struct UpdateSetting {
    RecordingService service;
    ClientFixture fixture;

    UpdateSetting() {
        SetUpdateSearchPause(0ms);
        fixture.WriteConfig(service.Url("/check"), service.Url("/check"));
        fixture.WriteLocalProfile("3.1.0.7");
        fixture.StartClient();
    }
};

// Statistics hosts pointed at `service`.
struct StatsSetting {
    RecordingService service;
    ScopedEnv dcsHost{"VESKER_DCS_HOST", service.HostAndPort()};
    ScopedEnv suiteHost{"VESKER_SUITE_HOST", service.HostAndPort()};
};

TEST(HandlePipeRequest, RepliesWithOneOfTwoTextsAndCountsTheirZero) {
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
        Answer answer = Handle(request);
        EXPECT_EQ(answer.text, expected) << request;
        EXPECT_EQ(answer.length, std::string(expected).size() + 1) << request;
    }
}

TEST(HandlePipeRequest, TracesTheRequest) {
    testing::internal::CaptureStderr();
    Handle(R"({"X":1})");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "#Dudu#PipeData\n{\"X\":1}\n");
}

TEST(UpdateCommand, TellsTheDialogTheModeAndThenStartsTheCheck) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"UPDATE":"Manual"})", "M"},
        {R"({'UPDATE':'Auto'})", "A"},
        {R"({"UPDATE":"Auto or Manual"})", "M"},  // "Manual" is looked for first
        {R"({"UPDATE":"x"} Auto)", "A"},          // the whole request is searched
    };
    for (const auto& [request, mode] : cases) {
        SCOPED_TRACE(request);
        UpdateSetting setting;
        EXPECT_EQ(Handle(request).text, kKnown);
        ASSERT_TRUE(setting.fixture.recorder.WaitForOutcomes(2));
        auto events = setting.fixture.recorder.Outcomes();
        EXPECT_EQ(events[0].code, 6);
        EXPECT_EQ(events[0].text, mode);
        EXPECT_EQ(events[1].code, kCheckResponse);
        EXPECT_EQ(events[1].text, "{\"code\":0}");
        auto posts = setting.service.Posts();
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].path, "/check");
        EXPECT_NE(posts[0].body.find("<softwareversion>3.1.0.7</softwareversion>"), std::string::npos) << posts[0].body;
    }
}

TEST(UpdateCommand, WithoutAModeWordItOnlyTraces) {
    for (const std::string request : {R"({"UPDATE":"manual"})", R"({"UPDATE":"None"})", R"({"UPDATE":"AUTO"})"}) {
        SCOPED_TRACE(request);
        UpdateSetting setting;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Handle(request).text, kKnown);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("#Dudu#SearchUpdate\n"), std::string::npos);
        EXPECT_TRUE(setting.fixture.recorder.Events().empty());
    }
}

TEST(UpdateCommand, WithoutClientOrCallbackNothingStarts) {
    {
        UpdateSetting setting;
        CurrentHttpClient()->SetStatusCallback(nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Handle(R"({"UPDATE":"Manual"})").text, kKnown);
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("#Dudu#SearchUpdate"), std::string::npos);
    }
    ASSERT_EQ(CurrentHttpClient(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Handle(R"({"UPDATE":"Manual"})").text, kKnown);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("#Dudu#SearchUpdate"), std::string::npos);
}

bool AnyContains(const std::vector<std::string>& bodies, const std::string& text) {
    for (const std::string& body : bodies)
        if (body.find(text) != std::string::npos) return true;
    return false;
}

TEST(DeviceInfoCommand, PostsTheThreeDocumentsWithTheDevice) {
    StatsSetting stats;
    EXPECT_EQ(Handle(R"({"DEVICE_INFO":{"IMEI":"356938035643809","DEVICE":"K40R","APPVER":"2.1"}})").text, kKnown);
    ASSERT_TRUE(stats.service.WaitForPosts(3));
    const std::string launch = std::string(kLaunchStatsPath.substr(0, kLaunchStatsPath.find('?')));
    for (const std::string& path : {launch, std::string(kSalesStatsPath), std::string(kUpdateTrafficStatsPath)}) {
        auto bodies = stats.service.BodiesTo(path);
        ASSERT_EQ(bodies.size(), 1u) << path;
        EXPECT_NE(bodies[0].find("K40R"), std::string::npos) << path << ": " << bodies[0];
    }
    EXPECT_NE(stats.service.BodiesTo(launch)[0].find("356938035643809"), std::string::npos);
    EXPECT_NE(stats.service.BodiesTo(launch)[0].find("2.1"), std::string::npos);
}

TEST(DeviceInfoCommand, ARequestWithoutUsableDeviceInformationStillPostsTheDefaults) {
    for (const std::string request : {R"({"DEVICE_INFO":})", R"({'DEVICE_INFO':{'IMEI':'7654321'}})"}) {
        SCOPED_TRACE(request);
        StatsSetting stats;
        EXPECT_EQ(Handle(request).text, kKnown);
        ASSERT_TRUE(stats.service.WaitForPosts(3));
        std::vector<std::string> bodies;
        for (const auto& post : stats.service.Posts()) bodies.push_back(post.body);
        EXPECT_FALSE(AnyContains(bodies, "7654321"));
    }
}

TEST(InitCommand, PostsAPayloadLongerThanFourCharactersUnchanged) {
    StatsSetting stats;
    // The short ones go first: had they been posted, they would stand before the long one.
    for (const std::string request : {R"({"INIT":{"x":{}}})", R"({"INIT":{"x":"ab"}})", R"({"INIT":{"x":""}})"})
        EXPECT_EQ(Handle(request).text, kKnown) << request;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Handle(R"({ "INIT" : {"habit":{"a":"1"}} })").text, kKnown);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("#Dudu#InitData"), std::string::npos);
    ASSERT_TRUE(stats.service.WaitForPosts(1));
    auto posts = stats.service.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, std::string(kHabitStatsPath));
    EXPECT_EQ(posts[0].body, R"({"a":"1"})");
}

}  // namespace
}  // namespace vesker
