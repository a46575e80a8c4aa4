#include "update/local_profile.h"

#include <cstdio>

#include "config/suite_version.h"
#include "platform/registry.h"
#include "platform/trace.h"
#include "platform/traced_text.h"
#include "sysinfo/system_probes.h"
#include "update/suite_probes.h"
#include "util/clock_text.h"
#include "util/files.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

// The install location is read into a buffer of this size, terminating zero included.
constexpr std::size_t kInstallLocationBuffer = 260;

constexpr const char* kDefaultSoftVersion = "Win 0.0.0.000";
constexpr const char* kDefaultBranch = "Vesker Dudu";
constexpr const char* kDefaultDevice = "K40R";
constexpr const char* kDefaultDifferSetter = "/install/install.exe";
constexpr const char* kDefaultDifferSetterExe = "/Vesker.exe";

using Getter = bool (ConfigStore::*)(std::string&) const;
using Setter = bool (ConfigStore::*)(const std::string&);

bool Has(const ConfigStore& store, Getter get) {
    std::string ignored;
    return (store.*get)(ignored);
}

// Sets the key to what `make` gives when the key is missing; a present key, empty or not,
// stays as it is.
template <typename Make>
void FillIfMissing(ConfigStore& store, Getter get, Setter set, Make make) {
    if (!Has(store, get)) (store.*set)(make());
}

// The configured text, or the fallback when it is empty or missing.
std::string ConfiguredOr(const std::string& value, const char* fallback) { return value.empty() ? fallback : value; }

std::string ChooseSoftVersion(const ConfigStore& localProfile, const std::string& updaterFolder) {
    std::string version;
    ReadSuiteVersion(updaterFolder + "../Configuration.ver", version);
    if (!version.empty()) return version;
    localProfile.GetSoftVersion(version);
    if (!version.empty()) return version;
    version = GetInstalledSuiteVersion();
    if (!version.empty()) return version;
    return kDefaultSoftVersion;
}

// The unreadable profile as "<path>.bad" (replacing an older one), so that what the user
// had is still there to look at once the fresh profile is saved over the path.
void KeepUnreadableProfileAside(const std::string& path) {
    const std::string aside = path + ".bad";
    if (std::rename(path.c_str(), aside.c_str()) == 0) platform::Trace("#Dudu#unreadable profile kept as " + platform::TracedText(aside));
}

}  // namespace

void RefreshLocalProfile(ConfigStore& localProfile, const std::string& path, const UpdaterSettings* settings,
                         const std::wstring& updaterFolder) {
    // Open or start afresh. A file that is there but cannot be parsed starts again from
    //    the empty document too, so that the keys below can be set and saved; the file itself
    //    is kept aside for the user. So does a document whose root is not `rootconfig`: no key
    //    could be added to it, and a key found as its root would take the whole profile's
    //    place when set.
    if (!CanOpenForReading(path)) {
        localProfile.CreateDefault(path);
    } else if (!localProfile.Load(path) || !localProfile.HasRootConfig()) {
        KeepUnreadableProfileAside(path);
        localProfile.Reset();
    }

    FillIfMissing(localProfile, &ConfigStore::GetUpdateTime, &ConfigStore::SetUpdateTime, FormatNow);
    // softversion is set afresh on every start.
    localProfile.SetSoftVersion(ChooseSoftVersion(localProfile, WideToAnsi(updaterFolder)));
    FillIfMissing(localProfile, &ConfigStore::GetOsVersion, &ConfigStore::SetOsVersion, GetOsDescription);
    FillIfMissing(localProfile, &ConfigStore::GetMacAdd, &ConfigStore::SetMacAdd, GetMacAddressText);
    FillIfMissing(localProfile, &ConfigStore::GetSysLan, &ConfigStore::SetSysLan, GetSystemLanguage);
    FillIfMissing(localProfile, &ConfigStore::GetCkSet, &ConfigStore::SetCkSet, [] { return std::string("1"); });
    // branch and device come from the configuration, when there is one.
    if (settings != nullptr) {
        FillIfMissing(localProfile, &ConfigStore::GetBranch, &ConfigStore::SetBranch,
                      [&] { return ConfiguredOr(settings->branch, kDefaultBranch); });
        FillIfMissing(localProfile, &ConfigStore::GetDevice, &ConfigStore::SetDevice,
                      [&] { return ConfiguredOr(settings->device, kDefaultDevice); });
    }
    FillIfMissing(localProfile, &ConfigStore::GetDifferSetter, &ConfigStore::SetDifferSetter,
                  [] { return std::string(kDefaultDifferSetter); });
    FillIfMissing(localProfile, &ConfigStore::GetDifferSetterExe, &ConfigStore::SetDifferSetterExe,
                  [] { return std::string(kDefaultDifferSetterExe); });
    localProfile.Save(path);
}

std::string GetInstalledSuiteVersion() {
    std::string installLocation;
    if (auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, kSuiteUninstallKey)) {
        if (!key->QueryText("InstallLocation", installLocation)) return {};
        // As much as the buffer holds before its terminating zero.
        if (installLocation.size() > kInstallLocationBuffer - 1) installLocation.resize(kInstallLocationBuffer - 1);
    }
    std::string version;
    ReadSuiteVersion(installLocation + "/windows/Configuration.ver", version);
    return version;
}

}  // namespace vesker
