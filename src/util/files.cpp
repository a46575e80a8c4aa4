#include "util/files.h"

#include <filesystem>

#include "platform/disk_space.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

// Used when the file's status cannot be read but the file can still be opened.
bool MeasureBySeeking(const std::string& path, double& length) {
    std::FILE* file = nullptr;
    if (!OpenFile(file, path, "r")) return false;
    long position = std::ftell(file);
    if (std::fseek(file, 0, SEEK_END) == 0) length = static_cast<double>(std::ftell(file));
    std::fseek(file, position, SEEK_SET);
    CloseFile(file);
    return true;
}

}  // namespace

bool GetFileLength(const std::string& path, double* length) {
    if (length == nullptr) return false;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
        // Missing (nothing to store), or its status cannot be read: opening it may still work.
        if (status.type() != std::filesystem::file_type::not_found) MeasureBySeeking(path, *length);
        return true;
    }
    // A folder, a pipe or a device has no length of its own: 0, and it is never opened (a
    // folder would seek to its hash's end, a pipe would wait for a writer).
    if (status.type() != std::filesystem::file_type::regular) {
        *length = 0;
        return true;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) *length = static_cast<double>(size);
    else MeasureBySeeking(path, *length);
    return true;
}

std::uint64_t GetFreeDiskBytes(const std::wstring& path) {
    return platform::FreeBytesOnVolume(WideToAnsi(path));
}

bool OpenFile(std::FILE*& handle, const std::string& path, const char* mode) {
    handle = std::fopen(path.c_str(), mode);
    return handle != nullptr;
}

bool CanOpenForReading(const std::string& path) {
    std::FILE* file = nullptr;
    if (!OpenFile(file, path, "r")) return false;
    CloseFile(file);
    return true;
}

bool CloseFile(std::FILE* handle) {
    if (handle == nullptr) return true;
    bool flushed = std::fflush(handle) == 0;
    return std::fclose(handle) == 0 && flushed;
}

}  // namespace vesker
