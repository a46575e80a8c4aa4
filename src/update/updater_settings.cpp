/*
 * Turns config/config.xml into UpdaterSettings. The store is loaded, SettingsFrom copies each
 * element through its ConfigStore getter, and WithPolicy lays the administrator's policy over the
 * result.
 */
#include "update/updater_settings.h"

#include <cstdlib>

#include "util/text_codec.h"

namespace vesker {

namespace {

constexpr const char* kSwitchOn = "1";

// Calls a getter that fills an out-parameter and ignores its bool, so a getter that fails leaves
// the value empty.
std::string ValueOf(const ConfigStore& config, bool (ConfigStore::*get)(std::string&) const) {
    std::string value;
    (config.*get)(value);
    return value;
}

}  // namespace

UpdaterSettings SettingsFrom(const ConfigStore& config) {
    UpdaterSettings settings;
    settings.url = config.GetUrl();
    settings.defaultUrl = config.GetDefUrl();
    settings.urlDetail = config.GetUrlDetail();
    settings.downloadPath = config.GetDownloadPath();
    // atol gives 0 for empty or non-numeric text and stops at the first non-digit: "15s" gives 15.
    settings.transfer.connectTimeoutSeconds = std::atol(config.GetConnectTimeout().c_str());
    // Empty text keeps the TransferSettings default, but "x" still gives 0.
    if (const std::string attempts = config.GetRetryConnectTimes(); !attempts.empty())
        settings.transfer.attempts = std::atoi(attempts.c_str());
    settings.transfer.caFile = config.GetCaFile();
    // Only the exact text "1" turns it on; "true" or " 1" leaves it off.
    settings.transfer.dumpTransfer = config.GetLogSwitch() == kSwitchOn;
    settings.quickCheck = config.GetMot() == kSwitchOn;
    // Unreadable hours give 0.
    settings.checkHours = ReadCheckHours(config.GetCheckHours()).value_or(0);
    settings.vendorKeys = ReadVendorKeys(config);
    settings.reportUrl = config.GetReportUrl();
    settings.branch = ValueOf(config, &ConfigStore::GetBranch);
    settings.device = ValueOf(config, &ConfigStore::GetDevice);
    settings.softVersion = ValueOf(config, &ConfigStore::GetSoftVersion);
    return settings;
}

UpdaterSettings WithPolicy(UpdaterSettings settings, AdminPolicy policy) {
    // Example: a configured 24 stays when the policy says 0, and becomes 6 when the policy says 6.
    if (policy.checkHours > 0) settings.checkHours = policy.checkHours;
    settings.policy = std::move(policy);
    return settings;
}

UpdaterSettings LoadUpdaterSettings(const std::wstring& programFolder, const std::string& policyPath) {
    ConfigStore config;
    config.Load(WideToAnsi(programFolder) + "config/config.xml");
    return WithPolicy(SettingsFrom(config), ReadAdminPolicy(policyPath));
}

}  // namespace vesker
