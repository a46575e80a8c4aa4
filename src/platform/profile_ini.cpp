/*
 * Looks up one key of an INI file line by line and stops at the first match. A UTF-8 byte-order
 * mark on the first line is skipped, blank and comment lines are passed over, and the value comes
 * back unquoted and cut to kValueLimit bytes.
 */
#include "platform/profile_ini.h"

#include <fstream>
#include <string_view>

#include "platform/text_lines.h"

namespace vesker::platform {

namespace {

constexpr size_t kValueLimit = 259;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A value written between matching quotes is given without them.
std::string_view Unquote(std::string_view value) {
    // Only a pair of the same quote kind is removed, e.g. "abc" gives abc while "abc' stays as
    // written.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key) {
    std::ifstream file(path, std::ios::binary);
    std::string rawLine;
    bool firstLine = true;
    bool inSection = false;
    bool sectionSeen = false;
    while (std::getline(file, rawLine)) {
        std::string_view line = rawLine;
        if (firstLine && line.starts_with(kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
        firstLine = false;
        line = TrimBlanks(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // Once the wanted section was entered, the next header ends the search, so a later
            // section of the same name is never read.
            if (sectionSeen) break;  // only the first section of that name is read
            size_t close = line.find(']');
            // A header without ']' takes the rest of the line as its name.
            inSection = SameNameIgnoringCase(TrimBlanks(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)), section);
            sectionSeen = inSection;
            continue;
        }
        size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos || !SameNameIgnoringCase(TrimBlanks(line.substr(0, equals)), key)) continue;
        // Quotes go before the cut, and the cut counts bytes: a 300-byte value keeps its first
        // 259.
        return std::string(Unquote(TrimBlanks(line.substr(equals + 1))).substr(0, kValueLimit));
    }
    return {};
}

}  // namespace vesker::platform
