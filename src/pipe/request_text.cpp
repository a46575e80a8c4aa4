#include "pipe/request_text.h"

namespace vesker {

namespace {

constexpr auto npos = std::string_view::npos;

// The part after the first opening brace and before the last closing brace. Without an
// opening brace it starts at the beginning; without a closing brace after the opening one
// it runs to the end.
std::string_view InsideBraces(std::string_view text) {
    const std::size_t open = text.find('{');
    const std::size_t close = text.rfind('}');
    const std::size_t start = open == npos ? 0 : open + 1;
    const bool closed = close != npos && (open == npos || close > open);
    return text.substr(start, closed ? close - start : npos);
}

// The text between the first and the last double quote; after the only one; all without any.
std::string_view InsideDoubleQuotes(std::string_view part) {
    const std::size_t first = part.find('"');
    if (first == npos) return part;
    const std::size_t last = part.rfind('"');
    if (last == first) return part.substr(first + 1);
    return part.substr(first + 1, last - first - 1);
}

void AddDeviceItem(std::string_view item, DeviceInfo& info) {
    const std::size_t colon = item.find(':');
    const std::string_view key = colon == npos ? item : item.substr(0, colon);
    const std::string_view value = colon == npos ? item : item.substr(colon + 1);
    info.emplace(TrimSpaces(InsideDoubleQuotes(key)), TrimSpaces(InsideDoubleQuotes(value)));
}

}  // namespace

std::string TrimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string GetCommandName(std::string_view request) {
    const std::string text = TrimSpaces(request);
    if (text.empty() || text.front() != '{') return {};
    // The last character goes whatever it is.
    const std::string_view inner = std::string_view(text).substr(1, text.size() >= 2 ? text.size() - 2 : 0);
    return TrimSpaces(inner.substr(0, inner.find(':')));
}

std::string GetCommandArgument(std::string_view request) {
    const std::string text = TrimSpaces(request);
    const std::string_view inner = InsideBraces(InsideBraces(text));
    const std::size_t colon = inner.find(':');
    return TrimSpaces(colon == npos ? inner : inner.substr(colon + 1));
}

DeviceInfo ParseDeviceInfo(std::string_view request) {
    const std::string text = TrimSpaces(request);
    if (text.empty() || text.front() != '{') return {};
    const std::string_view outer = std::string_view(text).substr(1, text.size() >= 2 ? text.size() - 2 : 0);
    // From the second character after the first colon (past the inner object's opening brace)
    // up to the last closing brace. Positions wrap as unsigned values do: a missing colon
    // starts at the second character, a missing or misplaced brace takes the rest.
    const std::size_t colon = outer.find(':');
    const std::size_t brace = outer.rfind('}');
    const std::size_t start = colon + 2;
    // A colon as the last character leaves no inner object: a request without device information.
    if (start > outer.size()) return {};
    const std::string items = TrimSpaces(outer.substr(start, brace - colon - 2));

    DeviceInfo info;
    for (std::size_t begin = 0; begin < items.size();) {
        std::size_t comma = items.find(',', begin);
        if (comma == npos) comma = items.size();
        AddDeviceItem(TrimSpaces(std::string_view(items).substr(begin, comma - begin)), info);
        begin = comma + 1;
    }
    return info;
}

}  // namespace vesker
