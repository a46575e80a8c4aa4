/*
 * Turns the wide path and optional parameter text into a spawn of that program, run in the folder
 * that holds it, and hands back the spawn's result unchanged.
 */
#include "update/run_program.h"

#include "platform/process_spawn.h"
#include "util/text_codec.h"

namespace vesker {

int RunProgram(const std::wstring& path, const std::wstring& parameters, bool wait, int /*showCommand*/) {
    if (path.empty()) return -1;
    const std::string program = WideToAnsi(path);
    const auto slash = program.find_last_of('/');
    // A path without '/' gives an empty folder; "/opt/a/run" gives "/opt/a/", the slash kept.
    const std::string folder = slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
    std::vector<std::string> arguments;
    if (!parameters.empty()) arguments.push_back(WideToAnsi(parameters));
    return platform::SpawnProgram(program, arguments, folder, wait);
}

}  // namespace vesker
