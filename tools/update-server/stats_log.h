#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vesker {

// Where statistics records go, one line each: standard output, or a file appended to. Lines
// from several threads never interleave, and each is flushed as soon as it is written.
class StatsLog {
public:
    // Opens the file for appending, or takes standard output when `path` is absent; nothing
    // (and `error` set) when the file cannot be opened.
    static std::unique_ptr<StatsLog> Open(const std::optional<std::string>& path, std::string& error);

    // Writes `line` and a line end; false when it could not be written whole.
    bool Append(const std::string& line);

private:
    using FileCloser = int (*)(std::FILE*);
    StatsLog(std::FILE* stream, std::unique_ptr<std::FILE, FileCloser> ownedFile);

    std::mutex mutex_;
    std::FILE* stream_;
    std::unique_ptr<std::FILE, FileCloser> ownedFile_;
};

}  // namespace vesker
