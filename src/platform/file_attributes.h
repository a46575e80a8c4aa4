#pragma once

#include <ctime>
#include <string>

namespace vesker::platform {

// Gives the file at `path` the permission bits `mode & 0777`: set-user-id, set-group-id and
// sticky bits are never set this way. Acts on the path itself: a symbolic link there is
// not followed and gives false. True when the bits were set.
bool SetFileModeBits(const std::string& path, unsigned mode);

// Sets the file's access and modification times both to `accessAndModification` (whole
// seconds). A symbolic link at the path is not followed (the link's own times are set).
// True on success.
bool SetFileTimes(const std::string& path, std::time_t accessAndModification);

// Gives a file without any execute bit the execute bits that match its read bits, so a
// program unpacked without recorded permissions can run. True when it is executable now.
bool MakeExecutable(const std::string& path);

}  // namespace vesker::platform
