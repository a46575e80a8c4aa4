#pragma once

#include <string>
#include <vector>

namespace vesker::platform {

// The user's private temporary folder, "${TMPDIR:-/tmp}/vesker-<uid>/", made with mode 0700
// when missing; an own folder that others may read is closed to mode 0700 again.
//
// Another local user may have taken that name first: what stands there is owned by someone
// else, is no folder, is a symbolic link, or is a folder others may write into. The folder is
// then one of the user's own "${TMPDIR:-/tmp}/vesker-<uid>.XXXXXX/": the first by name that is
// sound, else a fresh one made by mkdtemp. So every process of the user (the relaunched copy,
// the socket's clients) comes to the same folder for as long as the name stays taken.
// Empty when no folder can be had.
std::string PrivateTempFolder();

// The folders PrivateTempFolder may give, as they stand now, without making or changing any:
// the usual one when it is sound, then the sound fallback folders by name; each ends with "/".
std::vector<std::string> ExistingPrivateTempFolders();

// "${TMPDIR:-/tmp}/vesker-<uid>/", whatever stands there.
std::string UsualPrivateTempFolderPath();

}  // namespace vesker::platform
