#include "util/text_codec.h"

#include "platform/code_page.h"

namespace vesker {

std::wstring AnsiToWide(std::string_view text) {
    std::wstring wide = platform::DecodeText(text, platform::NarrowCharset());
    if (!wide.empty() && wide.front() == L'\xFEFF') wide.erase(0, 1);
    return wide;
}

std::string WideToAnsi(std::wstring_view text) {
    text = text.substr(0, text.find(L'\0'));
    std::string narrow;
    if (!platform::EncodeText(text, platform::NarrowCharset(), narrow)) return {};
    return narrow;
}

std::string Utf8ToAnsi(std::string_view utf8) {
    if (utf8.empty()) return {};
    std::string narrow;
    if (!platform::EncodeText(platform::DecodeText(utf8, "UTF-8"), platform::NarrowCharset(), narrow)) return {};
    return narrow;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string utf8;
    if (!platform::EncodeText(text, "UTF-8", utf8)) return {};
    return utf8;
}

std::wstring Utf8ToWide(std::string_view utf8) { return platform::DecodeText(utf8, "UTF-8"); }

}  // namespace vesker
