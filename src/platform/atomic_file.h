#pragma once

#include <string>

namespace vesker::platform {

// Replaces the file at `target` by `content` whole or not at all: the content goes to a new
// file beside it, reaches the disk, and is renamed over the target. A replaced file keeps its
// permission bits. On failure the old file is untouched and no temporary file is left.
bool ReplaceFileAtomically(const std::string& target, const std::string& content);

// Creates the file at `target` holding `content`, whole, with the permission bits `mode`, unless
// something is already there (`existed` then says so and nothing is written). The content goes to
// a new file beside it that is linked under the target's name, so a file another process made in
// the meantime is never replaced. On failure no temporary file is left.
bool CreateFileWhole(const std::string& target, const std::string& content, unsigned mode, bool& existed);

// Removes the temporary files that ReplaceFileAtomically calls for `target` left behind when
// their process ended during the call (killed, power lost). Those of running processes stay:
// their replacement may still be under way.
void RemoveLeftoverTemporaries(const std::string& target);

}  // namespace vesker::platform
