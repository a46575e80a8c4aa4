/*
 * Reads one key out of a .reg text export and answers value queries from it. Open picks the file
 * by root through RegistryFilePath and reads it whole; OpenInText turns a UTF-16LE export into
 * UTF-8, joins continued lines and collects the value lines under each header naming root\subKey
 * into a map by lower-case name. Find maps "@" to the empty name, so both spellings reach the
 * default value.
 */
#include "platform/registry.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/code_page.h"
#include "platform/text_lines.h"

namespace vesker::platform {

namespace {

// Folds ASCII letters only; bytes of multi-byte UTF-8 names stay as they are.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Exports made by the Windows registry editor are UTF-16LE with a byte-order mark.
std::string AsUtf8(std::string_view text) {
    if (text.starts_with("\xFF\xFE")) {
        std::string utf8;
        // The two-byte mark is dropped before decoding, as the UTF-8 mark is below, so the first
        // line starts with its own text.
        EncodeText(DecodeText(text.substr(2), "UTF-16LE"), "UTF-8", utf8);
        return utf8;
    }
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return std::string(text);
}

std::optional<RegistryRoot> RootOfName(std::string_view name) {
    // Long and short root names are both accepted; any other root gives none, so its header never
    // names the wanted key.
    if (SameNameIgnoringCase(name, "HKEY_LOCAL_MACHINE") || SameNameIgnoringCase(name, "HKLM")) return RegistryRoot::LocalMachine;
    if (SameNameIgnoringCase(name, "HKEY_CURRENT_USER") || SameNameIgnoringCase(name, "HKCU")) return RegistryRoot::CurrentUser;
    return std::nullopt;
}

// "[ROOT\sub\key]" names the wanted key.
bool HeaderNamesKey(std::string_view header, RegistryRoot root, std::string_view subKey) {
    // The caller passes only lines starting with '[' and ending with ']', so there are at least
    // two characters to strip.
    header = header.substr(1, header.size() - 2);
    size_t slash = header.find('\\');
    std::optional<RegistryRoot> headerRoot = RootOfName(header.substr(0, slash));
    // A header with no backslash names the root itself and matches only an empty subKey.
    std::string_view headerSubKey = slash == std::string_view::npos ? "" : header.substr(slash + 1);
    return headerRoot == root && SameNameIgnoringCase(headerSubKey, subKey);
}

// Reads a quoted text starting at `pos` (on its opening quote); `pos` ends after the
// closing quote. Only \\ and \" are escapes, as the registry editor writes them.
std::optional<std::string> ReadQuoted(std::string_view line, size_t& pos) {
    if (pos >= line.size() || line[pos] != '"') return std::nullopt;
    std::string text;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return text;
        }
        // Any other backslash is kept as it stands, e.g. \n stays two characters.
        if (c == '\\' && pos + 1 < line.size() && (line[pos + 1] == '\\' || line[pos + 1] == '"')) c = line[++pos];
        text += c;
    }
    return std::nullopt;
}

std::optional<RegistryKey::Value> ReadData(std::string_view data) {
    RegistryKey::Value value;
    if (data.starts_with('"')) {
        size_t pos = 0;
        std::optional<std::string> text = ReadQuoted(data, pos);
        // Anything after the closing quote makes the line unreadable.
        if (!text || pos != data.size()) return std::nullopt;
        value.text = *text;
        return value;
    }
    constexpr std::string_view kDword = "dword:";
    // Takes what follows the six-character prefix, or nothing when the data is shorter.
    std::string_view digits = data.substr(data.size() < kDword.size() ? data.size() : kDword.size());
    // At most eight hex digits, so the number fits in 32 bits; e.g. dword:0000002a gives 42.
    if (!SameNameIgnoringCase(data.substr(0, kDword.size()), kDword) || digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    value.isDword = true;
    value.dword = static_cast<std::uint32_t>(std::strtoul(std::string(digits).c_str(), nullptr, 16));
    return value;
}

// `"Name"=data` or `@=data`; none for a line that cannot be read.
std::optional<std::pair<std::string, RegistryKey::Value>> ReadValueLine(std::string_view line) {
    size_t pos = 0;
    std::string name;
    if (line.starts_with('@')) {
        pos = 1;
    } else {
        std::optional<std::string> quoted = ReadQuoted(line, pos);
        if (!quoted) return std::nullopt;
        name = *quoted;
    }
    // The name must be followed directly by '=', with no blanks between.
    if (pos >= line.size() || line[pos] != '=') return std::nullopt;
    std::optional<RegistryKey::Value> value = ReadData(TrimBlanks(line.substr(pos + 1)));
    if (!value) return std::nullopt;
    return std::make_pair(Lower(name), *value);
}

// Splits the text into logical lines: a line ending in "\" goes on in the next one.
std::vector<std::string> LogicalLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string physical;
    bool continues = false;
    while (std::getline(stream, physical)) {
        std::string_view trimmed = TrimBlanks(physical);
        // Trimming first lets a backslash followed by trailing blanks still continue the line; the
        // backslash itself is removed before joining.
        bool nextContinues = trimmed.ends_with('\\');
        if (nextContinues) trimmed.remove_suffix(1);
        // continues is only true after a line has been pushed, so back() exists here.
        if (continues) lines.back() += trimmed;
        else lines.emplace_back(trimmed);
        continues = nextContinues;
    }
    return lines;
}

std::string ReadWholeFile(const std::string& path, bool& opened) {
    std::ifstream file(path, std::ios::binary);
    // Lets Open tell a file that cannot be opened from an empty one.
    opened = static_cast<bool>(file);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

}  // namespace

std::string RegistryFilePath(RegistryRoot root) {
    const char* single = std::getenv("VESKER_REGISTRY");
    // An empty value counts as unset.
    if (single != nullptr && *single != '\0') return single;
    if (root == RegistryRoot::LocalMachine) return "/etc/vesker/registry.reg";
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && *configHome != '\0') return std::string(configHome) + "/vesker/registry.reg";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/vesker/registry.reg";
}

std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, std::string_view subKey) {
    bool opened = false;
    std::string text = ReadWholeFile(RegistryFilePath(root), opened);
    if (!opened) return std::nullopt;
    return OpenInText(text, root, subKey);
}

std::optional<RegistryKey> RegistryKey::OpenInText(std::string_view regText, RegistryRoot root, std::string_view subKey) {
    std::optional<RegistryKey> key;
    bool inWantedKey = false;
    for (const std::string& line : LogicalLines(AsUtf8(regText))) {
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            inWantedKey = HeaderNamesKey(line, root, subKey);
            // The key exists as soon as its header is seen, even with no values; a repeated header
            // adds to the same key.
            if (inWantedKey && !key) key.emplace();
            continue;
        }
        if (!inWantedKey) continue;
        // inWantedKey is only true once key was emplaced, so key-> has a value; a later line of
        // the same name overwrites an earlier one.
        if (auto value = ReadValueLine(line)) key->values_[value->first] = value->second;
    }
    return key;
}

const RegistryKey::Value* RegistryKey::Find(std::string_view name) const {
    auto found = values_.find(name == "@" ? std::string() : Lower(name));
    return found == values_.end() ? nullptr : &found->second;
}

bool RegistryKey::QueryValue(std::string_view name, std::string& data) const {
    const Value* found = Find(name);
    if (found == nullptr) return false;
    const Value& value = *found;
    if (!value.isDword) {
        // The terminating zero is appended explicitly, e.g. "ab" hands out three bytes.
        data = value.text + '\0';
        return true;
    }
    data.clear();
    // Lowest byte first: 0x01020304 becomes the bytes 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) data += static_cast<char>((value.dword >> shift) & 0xFF);
    return true;
}

bool RegistryKey::QueryText(std::string_view name, std::string& text) const {
    const Value* value = Find(name);
    if (value == nullptr || value->isDword) return false;
    text = value->text;
    return true;
}

}  // namespace vesker::platform
