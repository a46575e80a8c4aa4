#pragma once

#include <string>

namespace vesker::test {

// A registry file holding the current user's Internet Settings key with `values` (lines of
// "Name"=… ending with CR LF).
inline std::string InternetSettingsRegistry(const std::string& values) {
    return "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n" +
           values;
}

}  // namespace vesker::test
