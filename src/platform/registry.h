#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vesker::platform {

// The registry stands in as a read-only text file in the Windows ".reg" export format:
//   Windows Registry Editor Version 5.00
//   [HKEY_LOCAL_MACHINE\SOFTWARE\...]
//   "Name"="text with \\ and \" escapes"
//   "Flag"=dword:00000001
//   @="default value"
// Key and value names match without regard to letter case. Lines that cannot be read
// (other value types, unknown roots, broken quoting) are skipped; the rest is kept.

enum class RegistryRoot { LocalMachine, CurrentUser };

// The file that holds a root: $VESKER_REGISTRY when set (both roots in one file), else
// ${XDG_CONFIG_HOME:-~/.config}/vesker/registry.reg for the current user and
// /etc/vesker/registry.reg for the local machine.
std::string RegistryFilePath(RegistryRoot root);

class RegistryKey {
public:
    // The key root\subKey of the root's file; none when the file or the key is missing.
    static std::optional<RegistryKey> Open(RegistryRoot root, std::string_view subKey);

    // Opens a key of .reg text; the way Open reads a file, without the file.
    static std::optional<RegistryKey> OpenInText(std::string_view regText, RegistryRoot root, std::string_view subKey);

    // The value's data as the registry hands it out: a text with its terminating zero,
    // a dword as four little-endian bytes. An empty name or "@" is the default value.
    bool QueryValue(std::string_view name, std::string& data) const;

    // A text value without its terminating zero; false for a missing value or a dword.
    bool QueryText(std::string_view name, std::string& text) const;

    struct Value {
        bool isDword = false;
        std::string text;
        std::uint32_t dword = 0;
    };

private:
    const Value* Find(std::string_view name) const;

    std::map<std::string, Value> values_;  // by lower-case name; "" is the default value
};

}  // namespace vesker::platform
