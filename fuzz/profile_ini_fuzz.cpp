// The INI reader, as it reads the suite's Configuration.ver.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/profile_ini.h"
#include "scratch_folder.h"

namespace vesker::fuzz {
namespace {

// The longest value a read may return. Longer values fail the run.
constexpr std::size_t kValueLimit = 259;

void CheckRead(const std::string& path, const std::string& section, const std::string& key,
               const std::string& otherCaseSection, const std::string& otherCaseKey) {
    const std::string value = platform::ReadProfileString(path, section, key);
    // Both the length cap and the absence of a newline must hold for any file content, however
    // malformed.
    FUZZ_CHECK(value.size() <= kValueLimit);
    FUZZ_CHECK(value.find('\n') == std::string::npos);
    // Reading the same entry with section and key in other letter case must give the same value,
    // so both lookups ignore case.
    FUZZ_CHECK(platform::ReadProfileString(path, otherCaseSection, otherCaseKey) == value);
}

}  // namespace
}  // namespace vesker::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesker::fuzz;
    static const std::string path = ScratchFolder() + "Configuration.ver";
    // Each input replaces the whole file at one fixed path, made once per process, so nothing from
    // the previous input is left behind.
    WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    CheckRead(path, "WinVersion", "PCVersNum", "WINVERSION", "pcversnum");
    CheckRead(path, "Setup", "Language", "setup", "LANGUAGE");
    return 0;
}
