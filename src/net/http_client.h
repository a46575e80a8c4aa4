#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/download_transfer.h"
#include "net/http_events.h"
#include "net/post_job.h"
#include "util/program_folder.h"

namespace vesker {

// Carries every HTTP exchange: the check posts, the resumable package download and the JSON
// posts. Each transfer runs on a worker thread
// of its own; results come back only through the status callback, on that worker thread.
// Workers hold the client alive until they end, so it is always made by Create.
class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    // Settings are read from `updaterFolder` + "config/config.xml".
    static std::shared_ptr<HttpClient> Create(std::wstring updaterFolder = GetProgramFolder());
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Enables transfers; makes "./log" when the configuration's LOG switch is "1" (each transfer
    // then also traces libcurl's account of it, see DumpTransferIfAsked). Always true.
    // `programFolder` is the dialog's; the client reads its settings from the folder it was
    // created with.
    bool Init(const std::wstring& programFolder);
    void SetStatusCallback(StatusCallback callback);
    // Tests replace the disk probe and the pause between download attempts.
    void SetTransferSeams(TransferSeams seams);

    // Starts loading `url` into `targetPath`; false and nothing started before Init, with
    // an empty URL or path, or when no thread can be made for it.
    bool Download(const std::string& url, const std::string& targetPath);

    // Starts one check post of `body`; it ends with kCheckResponse (the answer converted to
    // the locale's character set) or kTransferFailure "post". False and nothing started
    // before Init or when no thread can be made for it; no event follows then.
    bool StartPost(const std::string& url, const std::string& body);

    // Every event passes here on its way to the status callback.
    void HandleEvent(int code, const void* data);

    // Drops the callback and ends a running download without further events; the partial
    // file stays for the next run. Posts end by their own time-outs.
    void Shutdown();

    const std::string& ConfigPath() const { return configPath_; }

private:
    explicit HttpClient(std::wstring updaterFolder);

    void RunPost(const std::string& url, const std::string& body);

    const std::string configPath_;
    std::atomic<bool> initialised_{false};
    std::atomic<bool> stopping_{false};

    std::mutex mutex_;  // guards the members below
    StatusCallback callback_;
    TransferSeams seams_ = TransferSeams::System();
};

// The JSON post thread's work: posts the job and hands the converted answer to the job's
// client as kJsonPostDone, or writes "#Dudu#Post Data Error" on failure. Owns the job.
void RunJsonPost(PostJob job);

}  // namespace vesker
