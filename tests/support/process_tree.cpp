/*
 * Reads the Linux /proc filesystem so tests can inspect processes. ChildrenNamed scans every
 * numeric /proc entry and parses its stat file through ReadStat. MapsFile searches one process's
 * memory-map listing line by line.
 */
#include "support/process_tree.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vesker::test {

namespace {

// The name and parent of a process from /proc/<pid>/stat: "pid (name) state ppid …".
bool ReadStat(const std::filesystem::path& stat, std::string& name, pid_t& parent, char& state) {
    std::ifstream in(stat);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto open = text.find('(');
    // rfind finds the last ')', so a name that itself contains ')' or spaces is still cut out
    // whole.
    const auto close = text.rfind(')');
    // A process that ended between listing and reading gives empty text, so this returns false and
    // the entry is skipped.
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    // After the name come the state letter and then the parent pid. If either fails to parse, the
    // result is false.
    return static_cast<bool>(rest >> state >> parent);
}

}  // namespace

int ChildrenNamed(pid_t parent, const std::string& namePrefix) {
    int count = 0;
    std::error_code error;
    // The error_code overload means an unreadable /proc counts zero children instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename();
        // Skips non-process entries such as "self" or "meminfo".
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string name;
        pid_t ppid = 0;
        char state = 0;
        if (!ReadStat(entry.path() / "stat", name, ppid, state)) continue;
        // Zombies ('Z') have ended but are not yet reaped, so they don't count. rfind(prefix, 0)
        // is a starts-with test.
        if (ppid == parent && state != 'Z' && name.rfind(namePrefix, 0) == 0) ++count;
    }
    return count;
}

bool MapsFile(pid_t pid, const std::string& pathPart) {
    // If the process is gone or its maps file is unreadable, the stream fails and the result is
    // false.
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(pathPart) != std::string::npos) return true;
    }
    return false;
}

}  // namespace vesker::test
