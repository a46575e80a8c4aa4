#pragma once

#include <string>

namespace vesker {

// True when the MD5 of the file's bytes, in hexadecimal, equals `hexDigest` (letter case
// aside). False for a file that cannot be read.
bool FileMatchesDigest(const std::string& path, const std::string& hexDigest);

}  // namespace vesker
