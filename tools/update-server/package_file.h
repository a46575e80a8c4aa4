#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vesker {

// The one package the server offers, read whole at start-up.
struct PackageFile {
    std::string fileName;  // the name without its folder
    std::string bytes;
    std::string md5;  // lower-case hexadecimal digest of `bytes`
};

// Reads the regular file at `path`; on failure returns nothing and sets `error`.
std::optional<PackageFile> LoadPackageFile(const std::string& path, std::string& error);

// The size in whole megabytes (2^20 bytes), rounded up: 1 byte is "1", 0 bytes "0".
std::string WholeMegabytes(std::uint64_t byteCount);

}  // namespace vesker
