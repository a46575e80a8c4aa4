/*
 * Lists the names in one folder that match the last component of a pattern. The wide pattern is
 * narrowed and split into a folder and a name pattern. Each entry's name is tested, and the
 * matches are sorted by their bytes before being widened and appended. FileExists reuses this
 * listing and keeps only its result code.
 */
#include "util/file_search.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>

#include "util/text_codec.h"

namespace fs = std::filesystem;

namespace vesker {

namespace {

struct SplitPattern {
    fs::path folder;
    std::string namePattern;
};

SplitPattern Split(const std::string& pattern) {
    size_t slash = pattern.rfind('/');
    // With no slash the current folder is listed; a slash at index 0, as in "/tmp", lists "/"
    // instead of the empty text before it.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
    std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    return {folder, name == "*.*" ? "*" : name};
}

bool HasWildCard(const std::string& namePattern) { return namePattern.find_first_of("*?") != std::string::npos; }

std::string AsciiLowerCase(std::string text) {
    for (char& character : text)
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    return text;
}

// Names match case-blind where wild cards are used, as on the system these patterns come
// from; a plain name matches only itself, so a name found can also be opened as written.
bool NameMatches(const std::string& namePattern, const std::string& name) {
    if (!HasWildCard(namePattern)) return name == namePattern;
    return g_pattern_match_simple(AsciiLowerCase(namePattern).c_str(), AsciiLowerCase(name).c_str());
}

}  // namespace

int FindFiles(const std::wstring& pattern, std::vector<std::wstring>& names) {
    SplitPattern split = Split(WideToAnsi(pattern));
    // A pattern ending in "/" leaves an empty name pattern, which returns -1 before any listing.
    if (split.namePattern.empty()) return -1;
    std::vector<std::string> matches;
    std::error_code error;
    fs::directory_iterator entries(split.folder, error);
    // increment(error) ends the loop on a read error instead of throwing; the names matched so far
    // are still appended, but the result is -1.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (NameMatches(split.namePattern, name)) matches.push_back(name);
    }
    std::sort(matches.begin(), matches.end());
    for (const std::string& name : matches) names.push_back(AnsiToWide(name));
    return !error && !matches.empty() ? 0 : -1;
}

bool FileExists(const std::wstring& pathOrPattern) {
    std::vector<std::wstring> ignored;
    return FindFiles(pathOrPattern, ignored) == 0;
}

}  // namespace vesker
