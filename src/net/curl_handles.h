#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace vesker {

// Sets up libcurl's global state once per process; every transfer calls it first. The state
// is never torn down: detached transfers may still run while the process ends.
void EnsureCurlInitialised();

struct CurlEasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

// A fresh easy handle for a transfer to `url` (null when libcurl cannot make one). It speaks
// http and https only, on redirects as well: an address of any other scheme (file, ftp, gopher,
// dict, …) ends the transfer with CURLE_UNSUPPORTED_PROTOCOL before anything is opened. A
// transfer that begins on https follows redirects to https alone: it never goes on in the clear.
CurlEasy MakeCurlEasy(std::string_view url);

// How curl_easy_perform ended: an answer of status 200..299, another status, or no answer.
enum class HttpResult { Success, BadStatus, TransferFailed };

// Runs the transfer. libcurl's failure is stored in `errorCode` when one is given; a status
// outside 2xx leaves it untouched.
HttpResult Perform(CURL* handle, CURLcode* errorCode);

// A header list for CURLOPT_HTTPHEADER; the lines stay valid as long as the list.
class CurlHeaderList {
public:
    CurlHeaderList() = default;
    ~CurlHeaderList() { curl_slist_free_all(lines_); }
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    void Append(const std::string& line) {
        if (curl_slist* grown = curl_slist_append(lines_, line.c_str())) lines_ = grown;
    }
    curl_slist* Get() const { return lines_; }

private:
    curl_slist* lines_ = nullptr;
};

}  // namespace vesker
