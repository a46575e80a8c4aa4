/*
 * Starts child programs through GLib's spawn functions, either waiting for their end or leaving
 * them to run on their own. Both entry points build a null-terminated argv whose pointers point
 * into the caller's strings, which must therefore outlive the spawn call. SpawnProgram runs the
 * path as given, while StartProgramByName searches PATH for the name.
 */
#include "platform/process_spawn.h"

#include <glib.h>
#include <sys/wait.h>

namespace vesker::platform {

namespace {

// argv for GLib: the program followed by the arguments, null-terminated; points into the texts.
std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// GLib treats a null working folder as the parent's current folder.
const char* FolderOrNull(const std::string& folder) { return folder.empty() ? nullptr : folder.c_str(); }

int ExitCodeOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    // A child ended by a signal maps as shells do, e.g. SIGKILL (9) gives 137; a status that is
    // neither gives -1.
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

}  // namespace

int SpawnProgram(const std::string& path, const std::vector<std::string>& arguments,
                 const std::string& workingFolder, bool wait) {
    if (path.empty()) return -1;
    auto argv = ArgumentVector(path, arguments);
    GError* error = nullptr;
    if (wait) {
        int waitStatus = 0;
        if (!g_spawn_sync(FolderOrNull(workingFolder), argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                          nullptr, nullptr, &waitStatus, &error)) {
            // The error text is dropped; callers only see -1.
            g_clear_error(&error);
            return -1;
        }
        return ExitCodeOf(waitStatus);
    }
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself.
    if (!g_spawn_async(FolderOrNull(workingFolder), argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                       &error)) {
        g_clear_error(&error);
        return -1;
    }
    return 0;
}

bool StartProgramByName(const std::string& name, const std::vector<std::string>& arguments) {
    if (name.empty()) return false;
    auto argv = ArgumentVector(name, arguments);
    GError* error = nullptr;
    // The working folder is the parent's, and the child is reaped by GLib since
    // G_SPAWN_DO_NOT_REAP_CHILD is absent.
    const bool started = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                       &error);
    g_clear_error(&error);
    return started;
}

}  // namespace vesker::platform
