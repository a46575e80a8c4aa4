/*
 * Converts text between the locale's narrow set, wide and UTF-8 through the platform's decode and
 * encode helpers, looking up the charset name on each call. MakeValidUtf8 repairs its input byte
 * by byte using GLib validation.
 */
#include "util/text_codec.h"

#include <glib.h>

#include "platform/code_page.h"

namespace vesker {

std::wstring AnsiToWide(std::string_view text) {
    std::wstring wide = platform::DecodeText(text, platform::NarrowCharset());
    // Drops a byte order mark, which decoding would otherwise keep as the first wide character.
    if (!wide.empty() && wide.front() == L'\xFEFF') wide.erase(0, 1);
    return wide;
}

std::string WideToAnsi(std::wstring_view text) {
    // When there is no zero character, find returns npos and substr keeps the whole view.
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

std::string AnsiToUtf8(std::string_view text) {
    const std::string& charset = platform::NarrowCharset();
    // In a UTF-8 locale no decoding is needed, only the repair of malformed bytes.
    if (charset == "UTF-8") return MakeValidUtf8(text);
    const std::wstring wide = platform::DecodeText(text, charset);
    // A set iconv does not know decodes nothing: the bytes are taken as UTF-8 then.
    if (wide.empty() && !text.empty()) return MakeValidUtf8(text);
    return WideToUtf8(wide);
}

std::string WideToUtf8(std::wstring_view text) {
    std::string utf8;
    if (!platform::EncodeText(text, "UTF-8", utf8)) return {};
    return utf8;
}

std::wstring Utf8ToWide(std::string_view utf8) { return platform::DecodeText(utf8, "UTF-8"); }

std::string MakeValidUtf8(std::string_view text) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string valid;
    valid.reserve(text.size());
    while (!text.empty()) {
        const gchar* end = nullptr;
        const bool whole = g_utf8_validate_len(text.data(), text.size(), &end);
        // end points just past the last well-formed character, so goodLength counts the bytes that
        // can be copied as they are.
        const auto goodLength = static_cast<std::size_t>(end - text.data());
        valid.append(text.substr(0, goodLength));
        if (whole) break;
        // GLib stops at a zero byte too, which is a well-formed character here.
        valid.append(text[goodLength] == '\0' ? std::string_view("\0", 1) : kReplacement);
        // Skipping exactly one byte gives each bad byte its own U+FFFD: "a\xC3(" gives "a", then
        // U+FFFD, then "(" once the next pass validates it whole.
        text.remove_prefix(goodLength + 1);
    }
    return valid;
}

}  // namespace vesker
