#pragma once

#include <string>

#include "config/config_store.h"
#include "util/program_folder.h"

namespace vesker {

// Creates or loads the local profile at `path`, fills the keys it lacks, sets `softversion`
// afresh and saves it. `configStore` (may be null) supplies `branch` and `device`. The
// suite's version file is looked for in the parent of `updaterFolder`.
void RefreshLocalProfile(ConfigStore& localProfile, const std::string& path, const ConfigStore* configStore,
                         const std::wstring& updaterFolder = GetProgramFolder());

// The version of the installed suite, as its uninstall entry leads to it; possibly empty.
std::string GetInstalledSuiteVersion();

}  // namespace vesker
