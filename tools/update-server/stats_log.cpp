/*
 * Writes statistics lines to standard output or to a file opened for appending, one whole line at
 * a time under a mutex, with a flush after each.
 */
#include "stats_log.h"

#include <cerrno>
#include <cstring>

namespace vesker {

StatsLog::StatsLog(std::FILE* stream, std::unique_ptr<std::FILE, FileCloser> ownedFile)
    : stream_(stream), ownedFile_(std::move(ownedFile)) {}

std::unique_ptr<StatsLog> StatsLog::Open(const std::optional<std::string>& path, std::string& error) {
    // Standard output gets a null owner, so it is never closed.
    if (!path) return std::unique_ptr<StatsLog>(new StatsLog(stdout, {nullptr, &std::fclose}));
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path->c_str(), "a"), &std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return nullptr;
    }
    std::FILE* stream = file.get();
    return std::unique_ptr<StatsLog>(new StatsLog(stream, std::move(file)));
}

bool StatsLog::Append(const std::string& line) {
    const std::string record = line + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    const bool written = std::fwrite(record.data(), 1, record.size(), stream_) == record.size();
    // The flush runs even after a short write, and both must succeed for true.
    return std::fflush(stream_) == 0 && written;
}

}  // namespace vesker
