/*
 * Builds a test archive by running the make-zip Python script through the shell. The script's exit
 * status is mapped to Made, ToolMissing or Failed.
 */
#include "update/script_zip.h"

#include <sys/wait.h>

#include <cstdlib>

namespace vesker::test {

namespace {

constexpr int kToolMissing = 3;

// Each embedded single quote becomes '\'' (close, escaped quote, reopen), so every argument
// reaches the script whole; for example, it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

ScriptZipResult MakeScriptZip(const ScriptZip& zip, const std::string& path) {
    std::string command = "python3 " + Quoted(VESKER_MAKE_ZIP_SCRIPT) + " " + Quoted(zip.kind) + " " + Quoted(path) +
                          " --mib " + std::to_string(zip.mib);
    for (const auto& [name, content] : zip.files) command += " --file " + Quoted(name + "=" + content);
    const int status = std::system(command.c_str());
    // A status of -1 means the shell could not be run, and !WIFEXITED means the script was stopped
    // by a signal.
    if (status == -1 || !WIFEXITED(status)) return ScriptZipResult::Failed;
    if (WEXITSTATUS(status) == kToolMissing) return ScriptZipResult::ToolMissing;
    return WEXITSTATUS(status) == 0 ? ScriptZipResult::Made : ScriptZipResult::Failed;
}

}  // namespace vesker::test
