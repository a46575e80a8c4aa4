#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vesker {

// Stores the file's size in bytes in `length`; 0 for what is not a plain file (a folder, a
// pipe, a device). Returns false only when `length` is null; a missing file leaves it
// unchanged and still returns true.
bool GetFileLength(const std::string& path, double* length);

// Bytes available to the calling user on the volume that holds the path; 0 on failure.
std::uint64_t GetFreeDiskBytes(const std::wstring& path);

// fopen with the given mode; `handle` is null on failure.
bool OpenFile(std::FILE*& handle, const std::string& path, const char* mode);

// True when the file can be opened for reading now.
bool CanOpenForReading(const std::string& path);

// Flushes and closes; true when the handle was null or closing succeeded.
bool CloseFile(std::FILE* handle);

}  // namespace vesker
