#include "update/outcome_queue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/run_lock.h"
#include "platform/trace.h"
#include "platform/traced_text.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

constexpr std::size_t kLongestQueueFile = kMostKeptReports * (kLongestKeptReport + 1);

bool IsKeepableDocument(const std::string& line) {
    if (line.size() < 2 || line.size() > kLongestKeptReport || line.front() != '{' || line.back() != '}') return false;
    const bool hasControl = std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    return !hasControl && MakeValidUtf8(line) == line;
}

// The kept list, or none when the file is not one (too long, a line that no report is, more
// lines than are kept). A missing file is the empty list.
std::optional<std::vector<std::string>> ReadList(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::vector<std::string>{};
    std::string text;
    text.resize(kLongestQueueFile + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kLongestQueueFile || (!text.empty() && text.back() != '\n')) return std::nullopt;
    std::vector<std::string> reports;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (!IsKeepableDocument(line) || reports.size() == kMostKeptReports) return std::nullopt;
        reports.push_back(std::move(line));
        start = end + 1;
    }
    return reports;
}

bool WriteList(const std::string& path, const std::vector<std::string>& reports) {
    if (reports.empty()) return std::remove(path.c_str()) == 0 || errno == ENOENT;
    std::string text;
    for (const std::string& report : reports) text += report + '\n';
    return platform::ReplaceFileAtomically(path, text);
}

// Threads of this process take the mutex; other processes are kept out by the file lock, which
// belongs to the process as a whole.
std::mutex& QueueMutex() {
    static std::mutex mutex;
    return mutex;
}

// Runs `change` on the kept list while the lock is held, and writes the list when it changed.
template <class Change>
bool ChangeList(const std::string& path, Change change) {
    std::lock_guard threads(QueueMutex());
    platform::RunLock processes(path + ".lock");
    if (!processes.TakeWaiting()) return false;
    platform::RemoveLeftoverTemporaries(path);
    std::optional<std::vector<std::string>> reports = ReadList(path);
    if (!reports) {
        platform::Trace("#Dudu#outcome reports set aside: " + platform::TracedText(path) + ".bad");
        std::rename(path.c_str(), (path + ".bad").c_str());
        reports.emplace();
    }
    const std::vector<std::string> before = *reports;
    change(*reports);
    return *reports == before || WriteList(path, *reports);
}

}  // namespace

bool OutcomeQueue::Add(const std::string& document) const {
    if (!IsKeepableDocument(document)) return false;
    return ChangeList(path_, [&](std::vector<std::string>& reports) {
        reports.push_back(document);
        if (reports.size() > kMostKeptReports) reports.erase(reports.begin(), reports.end() - kMostKeptReports);
    });
}

std::vector<std::string> OutcomeQueue::Reports() const {
    std::vector<std::string> kept;
    ChangeList(path_, [&](std::vector<std::string>& reports) { kept = reports; });
    return kept;
}

bool OutcomeQueue::Remove(const std::vector<std::string>& sent) const {
    return ChangeList(path_, [&](std::vector<std::string>& reports) {
        for (const std::string& report : sent) {
            const auto kept = std::find(reports.begin(), reports.end(), report);
            if (kept != reports.end()) reports.erase(kept);
        }
    });
}

}  // namespace vesker
