#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/transfer_settings.h"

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
};

// How a download ended.
enum class DownloadEnd {
    Done,       // the file holds the whole answer (also when it was whole before: 416)
    Failed,     // the attempts ran out, or the range errors did
    Refused,    // an address (the given one or a redirect's) of a scheme other than http and https
    Untrusted,  // the server's certificate is not trusted (or the extra authorities cannot be
                // read): never tried again
    NoDisk,     // the download folder's file system has no room for the rest: the folder is gone
};

// What a download reports, on its own thread: whole percentages (rising, every 2 %), then its
// end, once.
struct DownloadReports {
    std::function<void(int percent)> progress;
    std::function<void(DownloadEnd end)> end;
};

// Loads `url` into the target file on the calling thread, appending to what is there and
// resuming after it, with the configured attempts (a pause between two). When `stopping` turns
// true the transfer is ended and nothing more is reported (no end); the partial file stays for
// the next run to resume.
void RunDownload(const DownloadRequest& request, const TransferSettings& settings, const TransferSeams& seams,
                 const DownloadReports& reports, const std::atomic<bool>& stopping);

// Runs RunDownload on a worker thread of its own (util's StartThread). False, with nothing
// started and nothing reported, for an empty URL or target, or when no thread could be made.
bool StartDownload(DownloadRequest request, TransferSettings settings, TransferSeams seams, DownloadReports reports,
                   std::shared_ptr<const std::atomic<bool>> stopping);

}  // namespace vesker
