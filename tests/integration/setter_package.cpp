/*
 * Builds the setter entry as a shell script, and the line that script appends, so tests can
 * compare its log against SetterReportLine.
 */
#include "integration/setter_package.h"

namespace vesker::test {

namespace {

// Regular-file type bits plus 0755, so the unpacked setter can run.
constexpr unsigned kExecutableMode = 0100755;

}  // namespace

ZipItem SetterItem(const std::string& tag) {
    const std::string script =
        "#!/bin/sh\n"
        "if [ -n \"$SETTER_GO\" ]; then\n"
        "  tries=0\n"
        "  while [ ! -e \"$SETTER_GO\" ] && [ \"$tries\" -lt 300 ]; do sleep 0.1; tries=$((tries + 1)); done\n"
        "fi\n"
        "echo \"" + tag + "$*|$(pwd -P)\" >> \"$SETTER_LOG\"\n";
    return FileItem("install/install.exe", script, kExecutableMode);
}

std::string SetterReportLine(const std::string& arguments, const std::filesystem::path& folder,
                             const std::string& tag) {
    // weakly_canonical resolves symlinks as the script's `pwd -P` does, so both paths match.
    return tag + arguments + "|" + std::filesystem::weakly_canonical(folder).string();
}

}  // namespace vesker::test
