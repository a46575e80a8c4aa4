/*
 * Runs HTTP transfers for a client that Create makes, so it is always owned by a shared_ptr. The
 * constructor fixes the config path and initialises libcurl, and Init must run before any transfer
 * starts. StartPost and Download each start a worker thread that holds the client alive until the
 * thread ends. Every result goes through HandleEvent, which takes the callback under the mutex and
 * calls it outside. Shutdown raises stopping_ and clears the callback.
 */
#include "net/http_client.h"

#include "config/config_store.h"
#include "net/curl_handles.h"
#include "net/post_transfer.h"
#include "platform/trace.h"
#include "util/folders.h"
#include "util/text_codec.h"
#include "util/thread_start.h"

namespace vesker {

std::shared_ptr<HttpClient> HttpClient::Create(std::wstring updaterFolder) {
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(updaterFolder)));
}

HttpClient::HttpClient(std::wstring updaterFolder)
    : configPath_(WideToAnsi(updaterFolder) + "config/config.xml") {
    EnsureCurlInitialised();
}

bool HttpClient::Init(const std::wstring& /*programFolder*/) {
    initialised_ = true;
    ConfigStore config;
    config.Load(configPath_);
    if (config.GetLogSwitch() == "1") MakeFolder("./log");
    return true;
}

void HttpClient::SetStatusCallback(StatusCallback callback) {
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
}

void HttpClient::SetTransferSeams(TransferSeams seams) {
    std::lock_guard lock(mutex_);
    seams_ = std::move(seams);
}

bool HttpClient::StartPost(const std::string& url, const std::string& body) {
    if (!initialised_) return false;
    // shared_from_this works only on a shared_ptr-owned client, which Create guarantees.
    return StartThread([self = shared_from_this(), url, body] { self->RunPost(url, body); });
}

void HttpClient::RunPost(const std::string& url, const std::string& body) {
    std::string answer;
    if (PostText(url, body, answer, configPath_)) {
        std::string text = Utf8ToAnsi(answer);
        HandleEvent(kCheckResponse, text.c_str());
    } else {
        HandleEvent(kTransferFailure, kFailurePost);
    }
}

bool HttpClient::Download(const std::string& url, const std::string& targetPath) {
    if (!initialised_ || url.empty() || targetPath.empty()) return false;
    DownloadRequest request{url, targetPath, configPath_};
    return StartThread([self = shared_from_this(), request] {
        TransferSeams seams;
        {
            std::lock_guard lock(self->mutex_);
            seams = self->seams_;
        }
        RunDownload(request, seams, [&self](int code, const void* data) { self->HandleEvent(code, data); }, self->stopping_);
    });
}

void HttpClient::HandleEvent(int code, const void* data) {
    StatusCallback callback;
    {
        std::lock_guard lock(mutex_);
        callback = callback_;
    }
    if (callback) callback(code, data);
}

void HttpClient::Shutdown() {
    stopping_ = true;
    std::lock_guard lock(mutex_);
    callback_ = nullptr;
}

void RunJsonPost(PostJob job) {
    std::string answer;
    if (PostWithHeaders(job, answer, job.client ? job.client->ConfigPath() : std::string())) {
        std::string text = Utf8ToAnsi(answer);
        if (job.client) job.client->HandleEvent(kJsonPostDone, text.c_str());
    } else {
        platform::Trace("#Dudu#Post Data Error");
    }
}

}  // namespace vesker
