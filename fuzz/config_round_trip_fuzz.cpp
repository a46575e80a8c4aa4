// The local profile: a file that loads saves to one that loads again with the same values, and
// so does one whose values the update server's answer has set. The input is the profile's
// text; what follows its first zero byte, if any, is the text set as newver and md5.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "fuzz_check.h"
#include "scratch_folder.h"

namespace vesker::fuzz {
namespace {

using Getter = bool (ConfigStore::*)(std::string&) const;
constexpr std::array<Getter, 13> kGetters = {
    &ConfigStore::GetBranch,     &ConfigStore::GetDevice,          &ConfigStore::GetSoftVersion,
    &ConfigStore::GetUpdateTime, &ConfigStore::GetOsVersion,       &ConfigStore::GetMacAdd,
    &ConfigStore::GetSysLan,     &ConfigStore::GetCkSet,           &ConfigStore::GetNewVer,
    &ConfigStore::GetDifferSetter, &ConfigStore::GetDifferSetterExe, &ConfigStore::GetAutoSet,
    &ConfigStore::GetMd5};

// What the updater reads of a store: each key's presence and text, and the configuration's values.
std::string Snapshot(const ConfigStore& store) {
    std::string seen;
    for (Getter get : kGetters) {
        std::string value;
        seen += (store.*get)(value) ? "+" : "-";
        seen += std::to_string(value.size()) + ":" + value + "|";
    }
    for (const std::string& value : {store.GetUrl(), store.GetDefUrl(), store.GetDownloadPath(), store.GetConnectTimeout(),
                                     store.GetRetryConnectTimes(), store.GetLogSwitch(), store.GetMot(), store.GetUrlDetail()})
        seen += std::to_string(value.size()) + ":" + value + "|";
    return seen;
}

std::string ReadBack(const std::string& path, ConfigStore& store) {
    FUZZ_CHECK(store.Load(path));
    return Snapshot(store);
}

}  // namespace
}  // namespace vesker::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesker::fuzz;
    static const std::string loaded = ScratchFolder() + "local.xml";
    static const std::string saved = ScratchFolder() + "saved.xml";
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    WriteWholeFile(loaded, input.substr(0, zero));

    vesker::ConfigStore store;
    if (!store.Load(loaded)) return 0;
    if (zero != std::string_view::npos) {
        const std::string value(input.substr(zero + 1));
        store.SetNewVer(value.c_str());
        store.SetMd5(value.c_str());
    }
    const std::string before = Snapshot(store);
    FUZZ_CHECK(store.Save(saved));
    vesker::ConfigStore again;
    FUZZ_CHECK(ReadBack(saved, again) == before);
    return 0;
}
