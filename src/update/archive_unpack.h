#pragma once

#include <string>

namespace vesker {

struct UnpackResult {
    int extracted = 0;  // entries written: files extracted and folders made
    int skipped = 0;    // entries refused for safety (see UnpackArchive)
    int failed = 0;     // entries that could not be read or written
    bool opened = false;  // the archive could be opened
};

// Extracts every entry of the zip archive at `archivePath` into `targetFolder` (which ends
// with "/"; one is added when it does not), in index order: the target is the folder
// followed by the entry name ("\" read as "/"); a folder entry makes that folder with its
// parents; any other entry is extracted over the target whole or not at all, then given the
// entry's Unix permission bits (when recorded; never set-id or sticky bits) and its time.
//
// Nothing is written outside the target folder: an entry whose name is
// empty, absolute ("/", "\" or a drive letter such as "C:"), has a ".." component, or is a
// symbolic link is skipped, and so is one whose path below the folder meets a symbolic link
// already there. Each skipped or failed entry writes a "#Dudu#" trace line.
//
// An empty archive path or an archive that cannot be opened gives `opened` false and writes
// nothing. An empty target folder means the current folder.
UnpackResult UnpackArchive(const std::string& archivePath, const std::string& targetFolder);

}  // namespace vesker
