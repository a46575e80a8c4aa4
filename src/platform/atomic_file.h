#pragma once

#include <string>

namespace vesker::platform {

// Replaces the file at `target` by `content` whole or not at all: the content goes to a new
// file beside it, reaches the disk, and is renamed over the target. A replaced file keeps its
// permission bits. On failure the old file is untouched and no temporary file is left.
bool ReplaceFileAtomically(const std::string& target, const std::string& content);

}  // namespace vesker::platform
