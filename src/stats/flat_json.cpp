/*
 * Serialises key/value lists and single strings as JSON text. Every key and value goes through
 * AppendString, which quotes it and hands it to AppendEscaped. AppendEscaped first runs the text
 * through MakeValidUtf8, then escapes the quote, the backslash and the control characters, so the
 * result is one UTF-8 JSON document whatever bytes came in.
 */
#include "stats/flat_json.h"

#include <cstdio>

#include "util/text_codec.h"

namespace vesker {

namespace {

// Bytes from 0x80 up are left as they are after MakeValidUtf8, since JSON allows raw UTF-8. Only
// the quote, the backslash and the bytes below 0x20 need escapes.
void AppendEscaped(std::string& json, const std::string& text) {
    for (char character : MakeValidUtf8(text)) {
        switch (character) {
            case '"': json += "\\\""; break;
            case '\\': json += "\\\\"; break;
            case '\b': json += "\\b"; break;
            case '\f': json += "\\f"; break;
            case '\n': json += "\\n"; break;
            case '\r': json += "\\r"; break;
            case '\t': json += "\\t"; break;
            default:
                if (static_cast<unsigned char>(character) < 0x20) {
                    // Six characters for backslash, u and four hex digits, plus the terminating
                    // zero.
                    char escape[7];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(character)));
                    json += escape;
                } else {
                    json += character;
                }
        }
    }
}

void AppendString(std::string& json, const std::string& text) {
    json += '"';
    AppendEscaped(json, text);
    json += '"';
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string json;
    AppendString(json, text);
    return json;
}

std::string BuildFlatJson(const KeyValueList& fields) {
    std::string json = "{";
    for (const auto& [key, value] : fields) {
        // A size above one means a field already follows the opening brace, so a comma goes
        // between fields and never before the first. An empty list gives {}.
        if (json.size() > 1) json += ',';
        AppendString(json, key);
        json += ':';
        AppendString(json, value);
    }
    json += '}';
    return json;
}

}  // namespace vesker
