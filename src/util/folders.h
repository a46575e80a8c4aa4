#pragma once

#include <string>

namespace vesker {

// Creates one folder at the path when nothing exists there; the parent must exist.
// True when something already existed or the folder was made.
bool MakeFolder(const std::string& path);

// Removes a folder with everything below it, read-only files included. A symbolic link, at the
// path itself (with or without a "/" after it) or anywhere below, is removed as a link: what
// it leads to is never touched. Whatever cannot be removed stays, and the rest is still
// removed. True when nothing is left at the path (also when there was nothing, or the path is
// empty); false when something stays or the path cannot be looked at.
bool DeleteTree(const std::wstring& folder);

// Makes the target folder (one level) and copies the source folder's entries into it,
// sub-folders by recursion, files with their mode bits. With `failIfExists` an existing
// target file is left alone and counts as a failed copy. The result is that of the last
// entry copied; an empty source path or an empty folder gives false, and so does a tree in
// which a folder could not be listed to its end (it could not be opened, or reading it failed).
bool CopyTree(const std::wstring& source, const std::wstring& target, bool failIfExists);

}  // namespace vesker
