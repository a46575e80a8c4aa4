#include "update/suite_probes.h"

#include "platform/private_temp_folder.h"
#include "platform/registry.h"
#include "util/text_codec.h"

namespace vesker {

bool IsRunningFromTemp(const std::wstring& programFolder) {
    const std::string tempFolder = platform::PrivateTempFolder();
    if (tempFolder.empty()) return false;
    return programFolder.find(AnsiToWide(tempFolder)) != std::wstring::npos;
}

bool IsSuiteInstalled() {
    return platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, kSuiteUninstallKey).has_value();
}

}  // namespace vesker
