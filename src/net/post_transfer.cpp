#include "net/post_transfer.h"

#include "net/curl_handles.h"
#include "net/tls_trust.h"
#include "net/transfer_dump.h"
#include "net/transfer_settings.h"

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

bool PostWithHeaderLines(const std::string& url, const std::string& body, const CurlHeaderList& headers,
                         std::string& answer, const std::string& configPath) {
    CurlEasy handle = MakeCurlEasy(url);
    if (!handle) return false;
    curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.Get());
    const PostSettings settings = ReadPostSettings(configPath);
    if (!ConfigurePost(handle.get(), url, body, answer, settings)) return false;
    return Perform(handle.get(), nullptr);
}

}  // namespace

bool Perform(CURL* handle, CURLcode* errorCode) {
    CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK) {
        long status = 0;
        result = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (result == CURLE_OK) return status >= 200 && status <= 299;
    }
    if (errorCode != nullptr) *errorCode = result;
    return false;
}

bool ConfigurePost(CURL* handle, const std::string& url, const std::string& body, std::string& answer,
                   const PostSettings& settings) {
    if (handle == nullptr) return false;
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
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, settings.timeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 5L);
    TrustExtraAuthorities(handle, settings.caFile);
    return true;
}

bool PostText(const std::string& url, const std::string& body, std::string& answer, const std::string& configPath) {
    CurlHeaderList headers;
    headers.Append(kTextContentType);
    return PostWithHeaderLines(url, body, headers, answer, configPath);
}

bool PostWithHeaders(const PostJob& job, std::string& answer, const std::string& configPath) {
    CurlHeaderList headers;
    for (const auto& [name, value] : job.headers) headers.Append(name + ":" + value);
    if (job.headers.empty()) headers.Append(kTextContentType);
    return PostWithHeaderLines(job.url, job.body, headers, answer, configPath);
}

}  // namespace vesker
