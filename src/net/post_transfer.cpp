#include "net/post_transfer.h"

#include "net/curl_handles.h"
#include "net/tls_trust.h"
#include "net/transfer_dump.h"
#include "util/thread_start.h"

namespace vesker {

namespace {

constexpr const char* kTextContentType = "Content-Type: text/plain; charset=utf-8";

// Takes the answer while it stays within kLongestAnswer; a longer one ends the transfer
// (CURLE_WRITE_ERROR), so no more than the bound is ever held.
std::size_t AppendToText(char* data, std::size_t size, std::size_t count, void* answer) {
    auto& text = *static_cast<std::string*>(answer);
    const std::size_t length = size * count;
    if (text.size() > kLongestAnswer || length > kLongestAnswer - text.size()) return 0;
    text.append(data, length);
    return length;
}

// The post options on `handle`, in a fixed order. The body and the settings must outlive the
// transfer; the answer is appended to `answer`.
void ConfigurePost(CURL* handle, const std::string& url, const std::string& body, std::string& answer,
                   const TransferSettings& settings) {
    UseProxyFor(handle, url);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    DumpTransferIfAsked(handle, settings.dumpTransfer);
    curl_easy_setopt(handle, CURLOPT_HEADER, 0L);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendToText);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    // An answer announced as longer is refused before its body comes (CURLE_FILESIZE_EXCEEDED).
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kLongestAnswer));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, PostTimeoutSeconds(settings));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 5L);
    TrustExtraAuthorities(handle, settings.caFile);
}

PostFailure FailureOf(CURLcode error) {
    return error == CURLE_WRITE_ERROR || error == CURLE_FILESIZE_EXCEEDED ? PostFailure::TooLong : PostFailure::NoAnswer;
}

}  // namespace

PostOutcome PostText(const std::string& url, const std::string& body, const KeyValueList& headers,
                     const TransferSettings& settings) {
    CurlEasy handle = MakeCurlEasy(url);
    if (!handle) return PostOutcome::Failed(PostFailure::NotSent);
    CurlHeaderList lines;
    for (const auto& [name, value] : headers) lines.Append(name + ":" + value);
    if (headers.empty()) lines.Append(kTextContentType);
    curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, lines.Get());
    std::string answer;
    ConfigurePost(handle.get(), url, body, answer, settings);
    CURLcode error = CURLE_OK;
    switch (Perform(handle.get(), &error)) {
    case HttpResult::Success: return PostOutcome::Answered(std::move(answer));
    case HttpResult::BadStatus: return PostOutcome::Failed(PostFailure::BadStatus);
    case HttpResult::TransferFailed: break;
    }
    return PostOutcome::Failed(FailureOf(error));
}

bool StartPost(std::string url, std::string body, KeyValueList headers, TransferSettings settings, PostCompletion done) {
    return StartThread([url = std::move(url), body = std::move(body), headers = std::move(headers),
                        settings = std::move(settings), done = std::move(done)] {
        PostOutcome outcome = PostText(url, body, headers, settings);
        if (done) done(std::move(outcome));
    });
}

}  // namespace vesker
