#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vesker {

inline constexpr std::size_t kMostKeptReports = 20;
// A longer document is not kept: no report the updater writes comes near it.
inline constexpr std::size_t kLongestKeptReport = 16 * 1024;

// The outcome reports that wait to be sent: one file, one JSON document a line, oldest first, at
// most kMostKeptReports (one more drops the oldest). Each change reads the file, changes the list
// and writes it whole (a temporary file renamed over it) while holding the lock of the file beside
// it (<file>.lock), so runs and threads changing it at once lose nothing of each other's and never
// leave half a file. A file that is not such a list is set aside as <file>.bad, whole, and the
// list starts empty; an empty list leaves no file.
class OutcomeQueue {
public:
    explicit OutcomeQueue(std::string path) : path_(std::move(path)) {}

    // Keeps `document` (one line, not empty, at most kLongestKeptReport bytes); false when it
    // is not kept.
    bool Add(const std::string& document) const;
    // The documents kept now, oldest first.
    std::vector<std::string> Reports() const;
    // Removes one kept copy of each of `sent`, where there is one; false when the file could
    // not be written.
    bool Remove(const std::vector<std::string>& sent) const;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace vesker
