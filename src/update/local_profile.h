#pragma once

#include <string>

#include "config/config_store.h"
#include "update/updater_settings.h"
#include "util/program_folder.h"

namespace vesker {

// Creates or loads the local profile at `path`, fills the keys it lacks, sets `softversion`
// afresh and saves it. `settings` (may be null) supply `branch` and `device`. The
// suite's version file is looked for in the parent of `updaterFolder`.
void RefreshLocalProfile(ConfigStore& localProfile, const std::string& path, const UpdaterSettings* settings,
                         const std::wstring& updaterFolder = GetProgramFolder());

// The version of the installed suite, as its uninstall entry leads to it; possibly empty.
std::string GetInstalledSuiteVersion();

}  // namespace vesker
