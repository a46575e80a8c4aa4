/*
 * Changes the process's working directory with chdir, reporting success as true.
 */
#include "platform/working_folder.h"

#include <unistd.h>

namespace vesker::platform {

bool SetWorkingFolder(const std::string& folder) { return chdir(folder.c_str()) == 0; }

}  // namespace vesker::platform
