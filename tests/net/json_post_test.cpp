#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "net/client_fixture.h"
#include "net/raw_http_listener.h"

namespace vesker {
namespace {

using test::ClientFixture;
using test::RawHttpListener;

PostJob JobFor(ClientFixture& fixture, const std::string& url, KeyValueList headers, std::string body) {
    fixture.WriteConfig("", "");
    HttpClient& client = fixture.StartClient();
    return PostJob{url, std::move(headers), std::move(body), client.shared_from_this()};
}

std::string HeadOf(const std::string& request) { return request.substr(0, request.find("\r\n\r\n") + 2); }

TEST(JsonPost, SendsTheHeaderLinesInListOrderAndTheWholeBody) {
    ClientFixture fixture;
    RawHttpListener service(200, "{\"code\":0}");
    std::string body = "{\"habit\":\"" + std::string(3000, 'x') + "\"}";  // longer than any fixed record
    RunJsonPost(JobFor(fixture, service.Url("/veskerservice/plushabit"),
                       {{"Content-Type", "application/json"}, {"Authorization", "k3y"}, {"Accept", "application/json"}}, body));

    std::string request = service.LastRequest();
    std::string head = HeadOf(request);
    EXPECT_EQ(head.rfind("POST /veskerservice/plushabit HTTP/1.1\r\n", 0), 0u) << head;
    std::size_t type = head.find("\r\nContent-Type:application/json\r\n");
    std::size_t authorization = head.find("\r\nAuthorization:k3y\r\n");
    std::size_t accept = head.find("\r\nAccept:application/json\r\n");
    ASSERT_NE(type, std::string::npos) << head;
    ASSERT_NE(authorization, std::string::npos) << head;
    ASSERT_NE(accept, std::string::npos) << head;
    EXPECT_LT(type, authorization);
    EXPECT_LT(authorization, accept);
    EXPECT_EQ(request.substr(head.size() + 2), body);

    auto outcomes = fixture.recorder.Outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].code, kJsonPostDone);
    EXPECT_EQ(outcomes[0].text, "{\"code\":0}");
}

TEST(JsonPost, AnEmptyHeaderListSendsThePlainTextType) {
    ClientFixture fixture;
    RawHttpListener service(200, "ok");
    RunJsonPost(JobFor(fixture, service.Url("/x"), {}, "{}"));
    EXPECT_NE(HeadOf(service.LastRequest()).find("\r\nContent-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
}

TEST(JsonPost, AFailedPostLeavesATraceLineAndNoEvent) {
    ClientFixture fixture;
    RawHttpListener service(500, "broken");
    PostJob job = JobFor(fixture, service.Url("/x"), {{"Content-Type", "application/json"}}, "{}");
    testing::internal::CaptureStderr();
    RunJsonPost(std::move(job));
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("#Dudu#Post Data Error\n"), std::string::npos);
    EXPECT_TRUE(fixture.recorder.Events().empty());
}

TEST(HttpClientInit, TheLogSwitchMakesTheLogFolder) {
    for (const char* logSwitch : {"1", "0"}) {
        SCOPED_TRACE(logSwitch);
        ClientFixture fixture;
        fixture.WriteConfig("", "", std::string("<http LOG=\"") + logSwitch + "\"/>");
        fixture.StartClient();
        EXPECT_EQ(std::filesystem::is_directory("./log"), std::string(logSwitch) == "1");
    }
}

}  // namespace
}  // namespace vesker
