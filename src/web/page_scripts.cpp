/*
 * Builds the JavaScript calls the updater runs in its page, so that text from the server or the
 * user always arrives as one string argument. JsStringContent walks the text one character at a
 * time and escapes quotes, backslashes, line ends, '<', the two Unicode line separators and other
 * control characters. Quoted wraps that escaped text in single quotes, and each script builder
 * joins the quoted arguments with a fixed function name.
 */
#include "web/page_scripts.h"

#include <cwchar>

namespace vesker {

namespace {

void AppendHexEscape(std::wstring& output, unsigned code) {
    wchar_t escape[8];
    std::swprintf(escape, 8, L"\\u%04x", code);
    output += escape;
}

// Single quotes are enough here because JsStringContent escapes both quote kinds.
std::wstring Quoted(std::wstring_view text) { return L"'" + JsStringContent(text) + L"'"; }

}  // namespace

std::wstring JsStringContent(std::wstring_view text) {
    std::wstring output;
    // Reserving the input size only sets a lower bound, since each escape adds two or more
    // characters.
    output.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
        case L'\\': output += L"\\\\"; break;
        case L'\'': output += L"\\'"; break;
        case L'"': output += L"\\\""; break;
        case L'\n': output += L"\\n"; break;
        case L'\r': output += L"\\r"; break;
        case L'\t': output += L"\\t"; break;
        // A page may put the text into markup; "</script>" and friends stay harmless.
        case L'<': AppendHexEscape(output, c); break;
        // Line terminators that end a string literal in older script engines.
        case L'\u2028':
        case L'\u2029': AppendHexEscape(output, static_cast<unsigned>(c)); break;
        default:
            if (static_cast<unsigned>(c) < 0x20 || c == 0x7f) {
                AppendHexEscape(output, static_cast<unsigned>(c));
            } else {
                output += c;
            }
        }
    }
    return output;
}

std::wstring ProgressScript(std::wstring_view stage, int percent) {
    // The percent is passed as a quoted string, not as a number: ("install", 40) gives
    // changeDownProcress('install','40').
    return L"changeDownProcress(" + Quoted(stage) + L"," + Quoted(std::to_wstring(percent)) + L")";
}

std::wstring PackageTypeScript(std::wstring_view type, std::wstring_view mode) {
    return L"setdftype(" + Quoted(type) + L"," + Quoted(mode) + L")";
}

std::wstring ShowInfoScript(std::wstring_view text) {
    // The first argument is always the fixed kind 'error'; only the text varies.
    return L"showInfo(" + Quoted(L"error") + L"," + Quoted(text) + L")";
}

std::wstring UpdateModeScript(std::wstring_view mode) { return L"showUpdateMode(" + Quoted(mode) + L")"; }

std::wstring ChangeVerTextScript(std::wstring_view version, std::wstring_view size, std::wstring_view description) {
    // Builds an object literal whose keys are fixed and whose values are all escaped strings.
    return L"changeVerText({'Version':" + Quoted(version) + L",'Size':" + Quoted(size) + L",'Description':" +
           Quoted(description) + L"})";
}

}  // namespace vesker
