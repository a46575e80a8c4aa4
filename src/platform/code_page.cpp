/*
 * Converts between wide text and named character sets with iconv, passing through a wchar_t buffer
 * in both directions. Convert drives one converter over the input in 4096-byte output chunks. Each
 * caller chooses the substitute for input that iconv rejects. The narrow charset is looked up once
 * from the environment's locale.
 */
#include "platform/code_page.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <memory>
#include <algorithm>

namespace vesker::platform {

namespace {

constexpr wchar_t kReplacementCharacter = 0xFFFD;
constexpr char kDefaultCharacter = '?';

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

Converter OpenConverter(const std::string& to, const std::string& from) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    // iconv_open signals failure with (iconv_t)-1, not null, and such a charset yields an empty
    // handle.
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return Converter(cd);
}

// Runs one iconv step over the whole input. `onInvalid` is called when the input at the
// current position cannot be converted; it writes a substitute and returns how many input
// bytes to skip.
template <typename OnInvalid>
std::string Convert(iconv_t cd, const char* input, size_t length, OnInvalid onInvalid) {
    std::string output;
    char chunk[4096];
    char* in = const_cast<char*>(input);
    size_t inLeft = length;
    while (inLeft > 0) {
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        // errno is read at once, before the append can change it.
        int error = errno;
        output.append(chunk, sizeof chunk - outLeft);
        // E2BIG only means the chunk filled up. The chunk was just flushed, so the loop goes on. A
        // conversion that ran to the end leaves inLeft at 0.
        if (result != static_cast<size_t>(-1) || error == E2BIG) continue;
        // For rejected input, the callback appends its substitute. The skip is capped at what is
        // left, so an incomplete sequence at the end cannot overrun.
        size_t skip = std::min(inLeft, onInvalid(output));
        in += skip;
        inLeft -= skip;
    }
    char* out = chunk;
    size_t outLeft = sizeof chunk;
    // Null input flushes any shift state that a stateful charset still holds.
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    output.append(chunk, sizeof chunk - outLeft);
    return output;
}

}  // namespace

std::string CharsetOfLocale(const char* localeName) {
    locale_t locale = newlocale(LC_CTYPE_MASK, localeName, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return "UTF-8";
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    // ANSI_X3.4-1968 is the name glibc reports for ASCII in the C and POSIX locales.
    if (codeset.empty() || codeset == "ANSI_X3.4-1968") return "UTF-8";
    return codeset;
}

const std::string& NarrowCharset() {
    // Read once, so later changes to the locale variables are not seen.
    static const std::string charset = CharsetOfLocale("");
    return charset;
}

std::wstring DecodeText(std::string_view text, const std::string& charset) {
    Converter converter = OpenConverter("WCHAR_T", charset);
    if (!converter || text.empty()) return {};
    std::string bytes = Convert(converter.get(), text.data(), text.size(), [](std::string& out) {
        wchar_t replacement = kReplacementCharacter;
        out.append(reinterpret_cast<const char*>(&replacement), sizeof replacement);
        // One byte is skipped per bad byte: UTF-8 "A\xFFB" decodes to A, U+FFFD, B.
        return size_t{1};
    });
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

bool EncodeText(std::wstring_view text, const std::string& charset, std::string& out) {
    Converter converter = OpenConverter(charset, "WCHAR_T");
    if (!converter) return false;
    out += Convert(converter.get(), reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t),
                   [](std::string& converted) {
                       converted += kDefaultCharacter;
                       // Skips one whole wide character, so each character the charset lacks
                       // becomes one '?'.
                       return sizeof(wchar_t);
                   });
    return true;
}

}  // namespace vesker::platform
