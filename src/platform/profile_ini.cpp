#include "platform/profile_ini.h"

#include <strings.h>

#include <fstream>
#include <string_view>

namespace vesker::platform {

namespace {

constexpr size_t kValueLimit = 259;
constexpr std::string_view kBlanks = " \t\r\n";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A value written between matching quotes is given without them.
std::string_view Unquote(std::string_view value) {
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
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            if (sectionSeen) break;  // only the first section of that name is read
            size_t close = line.find(']');
            inSection = SameName(Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)), section);
            sectionSeen = inSection;
            continue;
        }
        size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos || !SameName(Trim(line.substr(0, equals)), key)) continue;
        return std::string(Unquote(Trim(line.substr(equals + 1))).substr(0, kValueLimit));
    }
    return {};
}

}  // namespace vesker::platform
