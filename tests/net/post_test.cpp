#include <string>

#include <gtest/gtest.h>

#include "net/client_fixture.h"
#include "net/local_http_server.h"
#include "net/raw_http_listener.h"
#include "util/thread_start.h"

namespace vesker {
namespace {

using test::ClientFixture;
using test::LocalHttpServer;
using test::RawHttpListener;

std::string HeadOf(const std::string& request) { return request.substr(0, request.find("\r\n\r\n") + 2); }

TEST(PostText, SendsTheHeaderLinesInListOrderAndTheWholeBody) {
    ClientFixture fixture;
    RawHttpListener service(200, "{\"code\":0}");
    std::string body = "{\"habit\":\"" + std::string(3000, 'x') + "\"}";  // longer than any fixed record
    const PostOutcome outcome = PostText(service.Url("/veskerservice/plushabit"), body,
                                         {{"Content-Type", "application/json"}, {"Authorization", "k3y"}, {"Accept", "application/json"}},
                                         fixture.settings);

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
    EXPECT_EQ(outcome.answer, "{\"code\":0}");
}

TEST(PostText, AnEmptyHeaderListSendsThePlainTextType) {
    ClientFixture fixture;
    RawHttpListener service(200, "ok");
    PostText(service.Url("/x"), "{}", {}, fixture.settings);
    EXPECT_NE(HeadOf(service.LastRequest()).find("\r\nContent-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
}

// A post ends with the answer of a 2xx status, and otherwise says why there is none.
TEST(PostText, EndsWithTheAnswerOrTheReasonThereIsNone) {
    LocalHttpServer server([](httplib::Server& http) {
        http.Post("/ok", [](const httplib::Request&, httplib::Response& response) { response.set_content("fine", "text/plain"); });
        http.Post("/broken", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("broken", "text/plain");
        });
        http.Post("/long", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(kLongestAnswer + 1, 'x'), "text/plain");
        });
        http.Post("/bounded", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(kLongestAnswer, 'x'), "text/plain");
        });
    });
    const struct {
        std::string url;
        std::optional<std::size_t> answerLength;
        PostFailure failure;
    } cases[] = {
        {server.Url("/ok"), 4, {}},
        {server.Url("/bounded"), kLongestAnswer, {}},
        {server.Url("/broken"), std::nullopt, PostFailure::BadStatus},
        {server.Url("/long"), std::nullopt, PostFailure::TooLong},
        {"http://127.0.0.1:9/closed", std::nullopt, PostFailure::NoAnswer},
        {"ftp://127.0.0.1/other-scheme", std::nullopt, PostFailure::NoAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ClientFixture fixture;
        const PostOutcome outcome = PostText(c.url, "<check/>", {}, fixture.settings);
        ASSERT_EQ(outcome.answer.has_value(), c.answerLength.has_value());
        if (outcome.answer) EXPECT_EQ(outcome.answer->size(), *c.answerLength);
        else EXPECT_EQ(outcome.failure, c.failure);
    }
}

TEST(StartPost, HandsTheOutcomeToItsCompletionOnceOrStartsNothingWithoutAThread) {
    ClientFixture fixture;
    RawHttpListener service(200, "answer");
    ASSERT_TRUE(fixture.Post(service.Url("/x"), "<check/>"));
    ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
    ASSERT_EQ(fixture.recorder.Outcomes().size(), 1u);
    EXPECT_EQ(fixture.recorder.Outcomes()[0].Answer(), "answer");

    SetThreadStartGate([] { return false; });
    const bool started = fixture.Post(service.Url("/x"), "<check/>");
    SetThreadStartGate(nullptr);
    EXPECT_FALSE(started);
    EXPECT_FALSE(fixture.recorder.WaitForOutcomes(2, std::chrono::seconds(1)));
}

}  // namespace
}  // namespace vesker
