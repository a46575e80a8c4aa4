#pragma once

#include <string>
#include <vector>

namespace vesker {

// Appends to `names` the name (without folder) of every entry of the pattern's folder that
// matches its last component ("*" and "?" wild cards; "*.*" matches every name), in name order.
// A component with wild cards matches case-blind for the letters A to Z ("*.zip" finds
// "Pkg.ZIP"); one without matches only the same name.
// Returns 0 when the listing ended normally, -1 when nothing matched or the folder
// cannot be read.
int FindFiles(const std::wstring& pattern, std::vector<std::wstring>& names);

// True when an entry matches the path or pattern.
bool FileExists(const std::wstring& pathOrPattern);

}  // namespace vesker
