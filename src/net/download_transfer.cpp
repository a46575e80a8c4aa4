#define CURL_DISABLE_DEPRECATION  // the classic progress routine is what this transfer uses
#include "net/download_transfer.h"

#include <cstdio>
#include <thread>
#include <vector>

#include "net/curl_handles.h"
#include "net/tls_trust.h"
#include "net/transfer_dump.h"
#include "net/transfer_settings.h"
#include "util/files.h"
#include "util/folders.h"
#include "util/text_codec.h"
#include "util/thread_start.h"

namespace vesker {

namespace {

constexpr std::chrono::milliseconds kPauseBetweenAttempts{500};
// The disk guard keeps this much room beyond the bytes still to come.
constexpr double kFreeSpaceMargin = 1024.0 * 1024.0;
constexpr long kRangeNotSatisfiable = 416;
// libcurl's receive buffer: its default of 16 KiB costs a poll and a recv per 16 KiB.
constexpr long kReceiveBufferBytes = 256 * 1024;
// libcurl hands the body on in pieces of at most 16 KiB; the file gathers them into writes of
// this size (larger writes were slower here). Only whole writes of received bytes reach the
// disk, so a process killed mid-transfer leaves a valid start of the package: what was still
// in the buffer is fetched again by the next run's resume.
constexpr std::size_t kFileBufferBytes = 128 * 1024;

// The folder part of a file path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The code an attempt may also end on for a range error (libcurl's own is CURLE_RANGE_ERROR). It
// counts as a range error, and when the attempts end on it the partial file's folder goes.
constexpr CURLcode kOtherRangeError = static_cast<CURLcode>(90);

bool IsRangeError(CURLcode error) { return error == CURLE_RANGE_ERROR || error == kOtherRangeError; }

// An address that no attempt can load: one of another scheme than http and https (the offer's
// or a redirect's), or no URL at all.
bool IsRefusedAddress(CURLcode error) { return error == CURLE_UNSUPPORTED_PROTOCOL || error == CURLE_URL_MALFORMAT; }

// A server whose certificate is not trusted stays untrusted however often it is asked.
bool IsUntrustedServer(CURLcode error) {
    return error == CURLE_PEER_FAILED_VERIFICATION || error == CURLE_SSL_CACERT_BADFILE;
}

// One download: the attempts over one easy handle and the state their routines share.
class Download {
public:
    Download(const DownloadRequest& request, const TransferSettings& settings, const TransferSeams& seams,
             const DownloadReports& reports, const std::atomic<bool>& stopping)
        : request_(request), settings_(settings), seams_(seams), reports_(reports), stopping_(stopping) {}

    void Run();

private:
    bool RunAttempt(long timeoutSeconds);
    bool Configure(long timeoutSeconds);
    bool IsAlreadyComplete(double resumedFrom);
    // Range errors: the second one throws the partial file away; the third ends the attempts.
    bool CountRangeError(long& timeoutSeconds);
    void Finish(bool success);
    void EndWith(DownloadEnd end) const {
        if (reports_.end) reports_.end(end);
    }

    static std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, double totalToLoad, double loaded, double, double);
    int Progress(double totalToLoad, double loaded);

    const DownloadRequest& request_;
    const TransferSettings& settings_;
    const TransferSeams& seams_;
    const DownloadReports& reports_;
    const std::atomic<bool>& stopping_;

    CurlEasy handle_;
    std::FILE* file_ = nullptr;
    std::vector<char> fileBuffer_;
    CURLcode lastError_ = CURLE_OK;
    int rangeErrors_ = 0;
    bool firstProgress_ = true;
    double resumeBase_ = 0;
    int reportThreshold_ = 2;
    bool noDisk_ = false;  // the disk guard ended the transfer
};

void Download::Run() {
    handle_ = MakeCurlEasy(request_.url);
    long timeoutSeconds = settings_.connectTimeoutSeconds;
    bool success = false;
    for (int attempt = 1; attempt <= settings_.attempts; ++attempt) {
        success = RunAttempt(timeoutSeconds);
        if (success || stopping_ || lastError_ == CURLE_ABORTED_BY_CALLBACK || IsRefusedAddress(lastError_) ||
            IsUntrustedServer(lastError_))
            break;
        if (IsRangeError(lastError_) && !CountRangeError(timeoutSeconds)) break;
        seams_.pause(kPauseBetweenAttempts);
    }
    Finish(success);
}

bool Download::RunAttempt(long timeoutSeconds) {
    firstProgress_ = true;
    lastError_ = CURLE_OK;
    if (!Configure(timeoutSeconds)) return false;
    MakeFolder(FolderOf(request_.targetPath));
    double resumedFrom = 0;
    GetFileLength(request_.targetPath, &resumedFrom);
    if (!OpenFile(file_, request_.targetPath, "ab+")) return false;
    fileBuffer_.resize(kFileBufferBytes);
    std::setvbuf(file_, fileBuffer_.data(), _IOFBF, fileBuffer_.size());
    bool success = Perform(handle_.get(), &lastError_) == HttpResult::Success;
    // The last buffered bytes reach the disk here; an attempt whose bytes could not all be
    // written has not loaded the package.
    const bool written = CloseFile(file_);
    file_ = nullptr;
    return (success && written) || IsAlreadyComplete(resumedFrom);
}

// A package already whole on disk asks for a range past its end, which the server refuses
// (416): the file goes on to the digest check as it is instead of failing every attempt.
bool Download::IsAlreadyComplete(double resumedFrom) {
    long status = 0;
    curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
    return lastError_ == CURLE_OK && status == kRangeNotSatisfiable && resumedFrom > 0;
}

bool Download::Configure(long timeoutSeconds) {
    CURL* handle = handle_.get();
    if (handle == nullptr) return false;
    double resumeFrom = 0;
    GetFileLength(request_.targetPath, &resumeFrom);
    UseProxyFor(handle, request_.url);
    DumpTransferIfAsked(handle, settings_.dumpTransfer);
    curl_easy_setopt(handle, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HEADER, 0L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(handle, CURLOPT_RESUME_FROM, static_cast<long>(resumeFrom));
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_PROGRESSFUNCTION, OnProgress);
    curl_easy_setopt(handle, CURLOPT_PROGRESSDATA, this);
    // A slow link may take as long as it needs; only a stalled one ends the attempt.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, StallSeconds(settings_));
    TrustExtraAuthorities(handle, settings_.caFile);
    return true;
}

bool Download::CountRangeError(long& timeoutSeconds) {
    if (rangeErrors_ > 0) {
        DeleteTree(AnsiToWide(FolderOf(request_.targetPath)));
        timeoutSeconds = 0;
    }
    ++rangeErrors_;
    return rangeErrors_ <= 2;
}

void Download::Finish(bool success) {
    // The connection is closed before anyone hears of the end: a process that ends on the news
    // (a full package's setter started) never leaves a TLS session half torn down behind it.
    handle_.reset();
    if (stopping_) return;
    if (success) {
        EndWith(DownloadEnd::Done);
        return;
    }
    if (noDisk_ || lastError_ == kOtherRangeError) DeleteTree(AnsiToWide(FolderOf(request_.targetPath)));
    if (noDisk_) EndWith(DownloadEnd::NoDisk);
    else if (IsRefusedAddress(lastError_)) EndWith(DownloadEnd::Refused);
    else if (IsUntrustedServer(lastError_)) EndWith(DownloadEnd::Untrusted);
    else EndWith(DownloadEnd::Failed);
}

// Only the body of a successful answer belongs to the package: an error page is read and
// dropped, so it never lands in the file that the next attempt resumes.
std::size_t Download::WriteToFile(char* data, std::size_t size, std::size_t count, void* self) {
    auto* download = static_cast<Download*>(self);
    long status = 0;
    curl_easy_getinfo(download->handle_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return size * count;
    return std::fwrite(data, size, count, download->file_) * size;
}

int Download::OnProgress(void* self, double totalToLoad, double loaded, double, double) {
    return static_cast<Download*>(self)->Progress(totalToLoad, loaded);
}

int Download::Progress(double totalToLoad, double loaded) {
    if (stopping_) return 1;
    if (firstProgress_) {
        resumeBase_ = 0;
        GetFileLength(request_.targetPath, &resumeBase_);
        firstProgress_ = false;
    }
    double percent = 0;
    if (totalToLoad > 0 && resumeBase_ + totalToLoad > 0) percent = (resumeBase_ + loaded) * 100 / (resumeBase_ + totalToLoad);
    if (reportThreshold_ >= percent) return 0;
    // Room is needed for what is still to come, on the file system of the download folder.
    const double stillToCome = totalToLoad - loaded;
    if (static_cast<double>(seams_.freeDiskBytes(AnsiToWide(FolderOf(request_.targetPath)))) <
        stillToCome + kFreeSpaceMargin) {
        noDisk_ = true;
        return 1;
    }
    reportThreshold_ += 2;
    int wholePercent = static_cast<int>(percent);
    if (reports_.progress) reports_.progress(wholePercent);
    return 0;
}

}  // namespace

TransferSeams TransferSeams::System() {
    return {GetFreeDiskBytes, [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }};
}

void RunDownload(const DownloadRequest& request, const TransferSettings& settings, const TransferSeams& seams,
                 const DownloadReports& reports, const std::atomic<bool>& stopping) {
    Download(request, settings, seams, reports, stopping).Run();
}

bool StartDownload(DownloadRequest request, TransferSettings settings, TransferSeams seams, DownloadReports reports,
                   std::shared_ptr<const std::atomic<bool>> stopping) {
    if (request.url.empty() || request.targetPath.empty() || !stopping) return false;
    EnsureCurlInitialised();
    return StartThread([request = std::move(request), settings = std::move(settings), seams = std::move(seams),
                        reports = std::move(reports), stopping = std::move(stopping)] {
        RunDownload(request, settings, seams, reports, *stopping);
    });
}

}  // namespace vesker
