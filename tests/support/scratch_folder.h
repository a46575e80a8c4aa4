#pragma once

#include <filesystem>
#include <string>

namespace vesker::test {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes out of scope.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder's path followed by "/" and the relative name.
    std::string operator/(const std::string& relative) const;

private:
    std::filesystem::path path_;
};

void WriteTextFile(const std::filesystem::path& path, const std::string& content);
std::string ReadTextFile(const std::filesystem::path& path);

}  // namespace vesker::test
