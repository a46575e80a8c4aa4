#pragma once

#include <string>

namespace vesker {

// The folder of the running executable, full path with links resolved, ending with "/".
// Empty when it cannot be found.
std::wstring GetProgramFolder();

}  // namespace vesker
