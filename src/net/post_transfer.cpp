#include "net/post_transfer.h"

#include "net/curl_handles.h"
#include "net/transfer_settings.h"

namespace vesker {

namespace {

constexpr const char* kTextContentType = "Content-Type: text/plain; charset=utf-8";

std::size_t AppendToText(char* data, std::size_t size, std::size_t count, void* answer) {
    static_cast<std::string*>(answer)->append(data, size * count);
    return size * count;
}

bool PostWithHeaderLines(const std::string& url, const std::string& body, const CurlHeaderList& headers,
                         std::string& answer, const std::string& configPath) {
    CurlEasy handle = MakeCurlEasy();
    if (!handle) return false;
    curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.Get());
    if (!ConfigurePost(handle.get(), url, body, answer, configPath)) return false;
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
                   const std::string& configPath) {
    if (handle == nullptr) return false;
    if (std::string proxy = ProxyFor(url); !proxy.empty()) curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_HEADER, 0L);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendToText);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, PostTimeoutSeconds(configPath));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 5L);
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
