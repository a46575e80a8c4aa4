#include "pipe/request_text.h"

#include <optional>

#include "util/text_codec.h"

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

// Cut first, then decoded: the cutting rules see the text as the suite sent it. The suite's
// text is in the locale's character set; it becomes UTF-8 before its escapes are decoded (to
// UTF-8 too), so that a byte of a character that looks like a backslash starts no escape.
std::string StringValue(std::string_view part) {
    return DecodeJsonEscapes(AnsiToUtf8(TrimSpaces(InsideDoubleQuotes(part))));
}

void AddDeviceItem(std::string_view item, DeviceInfo& info) {
    const std::size_t colon = item.find(':');
    const std::string_view key = colon == npos ? item : item.substr(0, colon);
    const std::string_view value = colon == npos ? item : item.substr(colon + 1);
    info.emplace(StringValue(key), StringValue(value));
}

constexpr std::size_t kUnicodeEscapeLength = 6;  // \uXXXX

std::optional<char32_t> HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return std::nullopt;
}

// The code unit of the \uXXXX escape starting at `at`; none when the text there is not one.
std::optional<char32_t> UnicodeEscapeAt(std::string_view text, std::size_t at) {
    if (at > text.size() || text.size() - at < kUnicodeEscapeLength) return std::nullopt;
    if (text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    char32_t unit = 0;
    for (std::size_t i = at + 2; i < at + kUnicodeEscapeLength; ++i) {
        const std::optional<char32_t> digit = HexDigitValue(text[i]);
        if (!digit) return std::nullopt;
        unit = unit * 16 + *digit;
    }
    return unit;
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct DecodedCharacter {
    char32_t codePoint;
    std::size_t length;  // of its escape text
};

// The character of the \uXXXX escape at `at`, joined with a following low surrogate when it is
// a high one; none for a malformed escape or a surrogate without its partner.
std::optional<DecodedCharacter> UnicodeCharacterAt(std::string_view text, std::size_t at) {
    const std::optional<char32_t> unit = UnicodeEscapeAt(text, at);
    if (!unit || IsLowSurrogate(*unit)) return std::nullopt;
    if (!IsHighSurrogate(*unit)) return DecodedCharacter{*unit, kUnicodeEscapeLength};
    const std::optional<char32_t> low = UnicodeEscapeAt(text, at + kUnicodeEscapeLength);
    if (!low || !IsLowSurrogate(*low)) return std::nullopt;
    const char32_t codePoint = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
    return DecodedCharacter{codePoint, 2 * kUnicodeEscapeLength};
}

void AppendUtf8(std::string& text, char32_t codePoint) {
    auto put = [&text](char32_t byte) { text += static_cast<char>(byte); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        put(0xC0 | (codePoint >> 6));
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        put(0xE0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        put(0xF0 | (codePoint >> 18));
        put(0x80 | ((codePoint >> 12) & 0x3F));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
}

// The character a one-letter escape stands for; none for a letter that is no escape.
std::optional<char> ShortEscapeCharacter(char letter) {
    switch (letter) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return std::nullopt;
    }
}

// Decodes the escape whose backslash is at `at` onto `decoded`; returns the length it took,
// 0 when the text there is no valid escape.
std::size_t DecodeEscapeAt(std::string_view text, std::size_t at, std::string& decoded) {
    if (at + 1 >= text.size()) return 0;
    if (text[at + 1] == 'u') {
        const std::optional<DecodedCharacter> character = UnicodeCharacterAt(text, at);
        if (!character) return 0;
        AppendUtf8(decoded, character->codePoint);
        return character->length;
    }
    const std::optional<char> character = ShortEscapeCharacter(text[at + 1]);
    if (!character) return 0;
    decoded += *character;
    return 2;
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

std::string DecodeJsonEscapes(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t taken = text[at] == '\\' ? DecodeEscapeAt(text, at, decoded) : 0;
        if (taken == 0) decoded += text[at++];  // a plain character, or the backslash of a bad escape
        at += taken;
    }
    return decoded;
}

}  // namespace vesker
