/*
 * Reads the offered package into memory at start-up, recording its bare file name and lower-case
 * MD5 digest. It also formats byte counts as the whole megabytes an offer's size announces.
 */
#include "package_file.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace vesker {

namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;

// GLib allocates the hexadecimal digest and the unique_ptr hands it to g_free. A null result gives
// an empty string.
std::string Md5Hex(const std::string& bytes) {
    std::unique_ptr<gchar, decltype(&g_free)> digest(
        g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size()),
        &g_free);
    return digest ? std::string(digest.get()) : std::string();
}

}  // namespace

std::optional<PackageFile> LoadPackageFile(const std::string& path, std::string& error) {
    std::error_code status;
    if (!std::filesystem::is_regular_file(path, status)) {
        error = status ? status.message() : "not a regular file";
        return std::nullopt;
    }
    const auto byteCount = std::filesystem::file_size(path, status);
    std::ifstream in(path, std::ios::binary);
    if (status || !in) {
        error = status ? status.message() : std::strerror(errno);
        return std::nullopt;
    }
    PackageFile package;
    package.bytes.resize(byteCount);
    in.read(package.bytes.data(), static_cast<std::streamsize>(byteCount));
    // Fewer bytes than file_size reported fails the load, rather than leaving the zeros that
    // resize put at the end.
    if (static_cast<std::uintmax_t>(in.gcount()) != byteCount) {
        error = "read failed";
        return std::nullopt;
    }
    package.fileName = std::filesystem::path(path).filename().string();
    package.md5 = Md5Hex(package.bytes);
    return package;
}

std::string WholeMegabytes(std::uint64_t byteCount) {
    // Rounds up: 1,048,576 bytes give "1", and 1,048,577 give 1 + 1 = "2".
    return std::to_string(byteCount / kMegabyte + (byteCount % kMegabyte != 0 ? 1 : 0));
}

}  // namespace vesker
