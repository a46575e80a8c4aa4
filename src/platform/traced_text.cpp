/*
 * Escapes text byte by byte for a trace line: printable bytes and bytes of 0x80 and above pass as
 * they are, while control bytes, DEL and backslash become escapes.
 */
#include "platform/traced_text.h"

#include <array>

namespace vesker::platform {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr unsigned char kDelete = 0x7f;

void AppendEscaped(std::string& traced, unsigned char character) {
    switch (character) {
        case '\\': traced += "\\\\"; return;
        case '\n': traced += "\\n"; return;
        case '\r': traced += "\\r"; return;
        case '\t': traced += "\\t"; return;
        default: break;
    }
    // Two lowercase hex digits from the high and low nibble, so byte 0x1b gives "\x1b".
    const std::array<char, 4> escape = {'\\', 'x', kHexDigits[character >> 4], kHexDigits[character & 0x0f]};
    traced.append(escape.data(), escape.size());
}

bool NeedsEscape(unsigned char character) { return character < 0x20 || character == kDelete || character == '\\'; }

}  // namespace

std::string TracedText(std::string_view text) {
    std::string traced;
    // Reserves the input length; only escapes make the result grow past it.
    traced.reserve(text.size());
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (NeedsEscape(byte)) AppendEscaped(traced, byte);
        else traced += character;
    }
    return traced;
}

}  // namespace vesker::platform
