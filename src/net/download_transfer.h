#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace vesker {

// What a download asks of the machine besides the network; tests replace them.
struct TransferSeams {
    // Bytes free on the file system holding the folder.
    std::function<std::uint64_t(const std::wstring& folder)> freeDiskBytes;
    // The wait between two attempts.
    std::function<void(std::chrono::milliseconds)> pause;

    static TransferSeams System();
};

struct DownloadRequest {
    std::string url;
    std::string targetPath;
    std::string configPath;
};

// Receives the download's events (kDownloadProgress, kDownloadDone, kTransferFailure).
using DownloadReport = std::function<void(int code, const void* data)>;

// Loads `url` into the target file on the calling thread, appending to what is there and
// resuming after it, with the configured attempts. Ends with kDownloadDone "hello",
// kTransferFailure "download", or silently after "nodisk" (the download folder is then
// removed). When `stopping` turns true the transfer is ended and nothing more is reported;
// the partial file stays for the next run to resume.
void RunDownload(const DownloadRequest& request, const TransferSeams& seams, const DownloadReport& report,
                 const std::atomic<bool>& stopping);

}  // namespace vesker
