#pragma once

#include <string>
#include <string_view>

namespace vesker::fuzz {

// A folder of this process's own under ${TMPDIR:-/tmp} (vesker-fuzz-XXXXXX), made on first use
// and removed with everything in it when the process ends normally. Ends with "/".
const std::string& ScratchFolder();

// Writes `content` as the whole file at `path`; aborts the run when it cannot.
void WriteWholeFile(const std::string& path, std::string_view content);

// Removes what is in `folder`, keeping the folder itself.
void EmptyFolder(const std::string& folder);

}  // namespace vesker::fuzz
