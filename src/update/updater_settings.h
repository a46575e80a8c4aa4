#pragma once

#include <string>

#include "config/config_store.h"
#include "net/transfer_settings.h"
#include "update/admin_policy.h"
#include "update/vendor_keys.h"

namespace vesker {

// What config/config.xml says, read once at the updater's start (LoadUpdaterSettings) and
// handed as a value to those who act on it: the transport and its check, the workflow, the
// statistics. Nothing writes config.xml; the local profile (config/local.xml) is the one file
// the updater writes back.
struct UpdaterSettings {
    std::string url;             // <url>: the check URL
    std::string defaultUrl;      // <defurl>: the other check URL
    std::string urlDetail;       // <url_detail>: the page the offer's "details" opens
    std::string downloadPath;    // <downloadPath>, as written (empty: the default folder)
    TransferSettings transfer;   // <http CONNECT_TIMEOUT RETRY_CONNECT_TIMES CA_FILE LOG>
    bool quickCheck = false;     // <setting MOT="1">: check after two seconds, show offers in place
    int checkHours = 0;          // <setting CHECK_HOURS="N">, or the policy's: check again every N hours
    VendorKeys vendorKeys;       // <publicKey>…: with any, only signed offers are installed
    std::string reportUrl;       // <reportUrl>: where update outcomes are posted; empty: nowhere
    // Defaults for the local profile and the statistics; empty when not given.
    std::string branch;
    std::string device;
    std::string softVersion;
    AdminPolicy policy;  // the administrator's, which overrides what the configuration says
};

// The settings of a configuration already loaded (a store that loaded nothing gives the
// defaults). Texts are read as before: CONNECT_TIMEOUT as atol reads it, RETRY_CONNECT_TIMES as
// atoi does when it is not empty, LOG and MOT switched on by "1" alone.
UpdaterSettings SettingsFrom(const ConfigStore& config);

// The settings with the administrator's policy taken in.
UpdaterSettings WithPolicy(UpdaterSettings settings, AdminPolicy policy);

// Reads `programFolder` + "config/config.xml" (a missing or broken file gives the defaults) and
// the policy of `policyPath`.
UpdaterSettings LoadUpdaterSettings(const std::wstring& programFolder, const std::string& policyPath = AdminPolicyPath());

}  // namespace vesker
