#pragma once

#include <fcntl.h>
#include <spawn.h>

#include <string>

namespace vesker::test {

// posix_spawn file actions, destroyed with the object.
class SpawnFileActions {
public:
    SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    // The child's `descriptor` writes to a new file at `path`.
    void RedirectTo(int descriptor, const std::string& path) {
        posix_spawn_file_actions_addopen(&actions_, descriptor, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    // The child's `descriptor` reads from the file at `path`.
    void ReadFrom(int descriptor, const std::string& path) {
        posix_spawn_file_actions_addopen(&actions_, descriptor, path.c_str(), O_RDONLY, 0);
    }
    // The child's `descriptor` becomes a copy of its `source`.
    void Duplicate(int source, int descriptor) { posix_spawn_file_actions_adddup2(&actions_, source, descriptor); }
    const posix_spawn_file_actions_t* Get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace vesker::test
