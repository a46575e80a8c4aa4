#pragma once

#include <string>

namespace vesker {

struct UnpackResult {
    int extracted = 0;  // entries written: files extracted and folders made
    int skipped = 0;    // entries refused for safety (see UnpackArchive)
    int failed = 0;     // entries that could not be read or written
    bool opened = false;  // the archive could be opened
    // The archive was refused: before anything was written (see UnpackArchive), or at an
    // entry whose data did not match its record, after which what the unpack had made is gone.
    bool refused = false;
};

// Extracts every entry of the zip archive at `archivePath` into `targetFolder` (which ends
// with "/"; one is added when it does not; it is made when missing), in index order: the
// target is the folder followed by the entry name ("\" read as "/"); a folder entry makes
// that folder with its parents; any other entry is extracted over the target whole or not at
// all, then given the entry's Unix permission bits (when recorded; never set-id or sticky
// bits) and its time.
//
// Whole or not at all: an entry is written only once it has inflated to its recorded size
// with a matching CRC. A target that exists is replaced through a temporary file renamed over
// it, so it keeps its old content unless the new one is complete. A new small entry is written
// straight to its name from memory in one write, and removed again should that write fail; a
// new large one goes through a temporary file as well. Only a process killed during that one
// write can leave part of a file, under the name of a file that was not there before, which the
// next unpack of the package replaces.
//
// Hostile archives: an archive whose entries overlap in the file (so that their content would be
// read more than once), or whose files by their recorded sizes (each in whole 4 KiB blocks, and
// 1 MiB more) do not fit in the room free where the target folder is, is refused before
// anything is written. An entry never gives more than its recorded size: one that inflates
// past it, falls short of it, fails its CRC or whose data lies outside its place in the archive
// fails, the unpack stops there and removes the files and folders it had created (files it
// had replaced stay, whole). Each refusal writes a "#Dudu#" trace line.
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
