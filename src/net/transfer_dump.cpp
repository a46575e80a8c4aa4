#include "net/transfer_dump.h"

#include <algorithm>
#include <array>

#include "platform/trace.h"
#include "platform/traced_text.h"

namespace vesker {

namespace {

constexpr std::string_view kHidden = "***";
constexpr std::string_view kSchemeEnd = "://";
constexpr std::array<std::string_view, 4> kSecretHeaders = {"authorization", "proxy-authorization", "cookie",
                                                            "set-cookie"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "Name: value" with the value hidden when the name is a secret one; other lines unchanged.
std::string HeaderLine(std::string_view line) {
    if (!line.empty() && IsBlank(line.front())) return std::string(line.substr(0, 1)) + std::string(kHidden);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::string(line);
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
    for (const std::string_view secret : kSecretHeaders)
        if (EqualsIgnoringCase(name, secret)) return std::string(line.substr(0, colon + 1)) + " " + std::string(kHidden);
    return std::string(line);
}

// Every "scheme://user:password@host" in the text with its password hidden.
std::string WithoutPasswords(std::string text) {
    for (std::size_t at = text.find(kSchemeEnd); at != std::string::npos; at = text.find(kSchemeEnd, at)) {
        at += kSchemeEnd.size();
        const std::size_t authorityEnd = std::min(text.find_first_of("/?#\"' \t", at), text.size());
        const std::size_t userEnd = text.rfind('@', authorityEnd);
        if (userEnd == std::string::npos || userEnd < at || userEnd >= authorityEnd) continue;
        const std::size_t colon = text.find(':', at);
        if (colon >= userEnd) continue;
        text.replace(colon + 1, userEnd - colon - 1, kHidden);
        at = colon + 1 + kHidden.size();
    }
    return text;
}

int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void*) {
    for (const std::string& line : TransferDumpLines(type, std::string_view(data, size))) platform::Trace(line);
    return 0;
}

}  // namespace

std::vector<std::string> TransferDumpLines(curl_infotype type, std::string_view data) {
    std::string_view mark;
    switch (type) {
        case CURLINFO_TEXT: mark = "* "; break;
        case CURLINFO_HEADER_OUT: mark = "> "; break;
        case CURLINFO_HEADER_IN: mark = "< "; break;
        default: return {};
    }
    std::vector<std::string> lines;
    while (!data.empty()) {
        const std::size_t end = std::min(data.find('\n'), data.size());
        std::string_view line = data.substr(0, end);
        data.remove_prefix(std::min(end + 1, data.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) continue;
        const std::string shown = WithoutPasswords(type == CURLINFO_TEXT ? std::string(line) : HeaderLine(line));
        lines.push_back(std::string(mark) + platform::TracedText(shown));
    }
    return lines;
}

void DumpTransferIfAsked(CURL* handle, bool dump) {
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, dump ? OnDebug : nullptr);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, dump ? 1L : 0L);
}

}  // namespace vesker
