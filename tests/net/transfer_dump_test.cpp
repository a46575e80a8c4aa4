#include "net/transfer_dump.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vesker {
namespace {

using Lines = std::vector<std::string>;

TEST(TransferDump, HidesCredentialsAndKeepsEveryPieceOnItsOwnEscapedLines) {
    const struct {
        const char* name;
        curl_infotype type;
        std::string data;
        Lines lines;
    } cases[] = {
        {"a request's header block, line by line, secrets hidden whatever their letter case",
         CURLINFO_HEADER_OUT,
         "GET http://127.0.0.1:8080/packages/pkg.zip HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n"
         "Proxy-Authorization: Basic dmVza2VyOnMzY3JldC1wYXNz\r\nauthorization:k3y\r\nCOOKIE: id=42; s=x\r\n"
         "Authorization : Bearer t0ken\r\nAuthorization-Hint: shown\r\nAccept: */*\r\n\r\n",
         {"> GET http://127.0.0.1:8080/packages/pkg.zip HTTP/1.1", "> Host: 127.0.0.1:8080",
          "> Proxy-Authorization: ***", "> authorization: ***", "> COOKIE: ***", "> Authorization : ***",
          "> Authorization-Hint: shown", "> Accept: */*"}},
        {"a folded continuation line is hidden", CURLINFO_HEADER_OUT, "Authorization: Basic\r\n\tdmVza2Vy\r\n",
         {"> Authorization: ***", R"(> \t***)"}},
        {"a received header", CURLINFO_HEADER_IN, "Set-Cookie: session=abc; HttpOnly\r\n", {"< Set-Cookie: ***"}},
        {"a received status line", CURLINFO_HEADER_IN, "HTTP/1.1 200 OK\r\n", {"< HTTP/1.1 200 OK"}},
        {"libcurl's text: the password of an address hidden, the user kept", CURLINFO_TEXT,
         "Uses proxy env variable http_proxy == 'http://vesker:s3cret@127.0.0.1:3128'\n",
         {"* Uses proxy env variable http_proxy == 'http://vesker:***@127.0.0.1:3128'"}},
        {"an address with a user and no password, one with '@' in its path", CURLINFO_TEXT,
         "socks5h://vesker@proxy:1080 and http://host/a:b@c\n", {"* socks5h://vesker@proxy:1080 and http://host/a:b@c"}},
        {"two addresses on one line", CURLINFO_TEXT, "https://a:1@h1/ http://b:2@h2\n",
         {"* https://a:***@h1/ http://b:***@h2"}},
        {"a header line that poses as a trace line of its own", CURLINFO_HEADER_IN,
         "X-Note: a\r#Dudu#forged\x1b[2K\r\n", {R"(< X-Note: a\r#Dudu#forged\x1b[2K)"}},
        {"bodies are not dumped", CURLINFO_DATA_OUT, "{\"password\":\"s3cret\"}", {}},
        {"received bodies neither", CURLINFO_DATA_IN, "<answer/>", {}},
        {"nor TLS data", CURLINFO_SSL_DATA_OUT, "\x16\x03\x01", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TransferDumpLines(c.type, c.data), c.lines);
    }
}

}  // namespace
}  // namespace vesker
