#include "platform/text_lines.h"

#include <strings.h>

namespace vesker::platform {

std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // An empty view may have no data at all; strncasecmp must never see a null pointer.
    return a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vesker::platform
