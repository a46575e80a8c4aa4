// vesker-release: keeps the catalogue folder the update service answers checks from.
#include <cstdio>
#include <string>
#include <vector>

#include "release_commands.h"

namespace {

// The usage text goes to stdout with kDone for --help, and to stderr with kWrongUse for a missing
// or unknown command.
constexpr const char* kUsage =
    "usage: vesker-release init DIR\n"
    "       vesker-release add DIR --version V --package FILE --key PRIVATE_FILE [--channel NAME]...\n"
    "                          [--notes FILE] [--critical] [--rollout PERCENT] [--valid-days N]\n"
    "       vesker-release add-diff DIR --version V --from V0 --package FILE --key PRIVATE_FILE [--valid-days N]\n"
    "       vesker-release rollout DIR V PERCENT      (0 to 100, decimals allowed)\n"
    "       vesker-release halt DIR V [--reason TEXT]\n"
    "       vesker-release resume DIR V\n"
    "       vesker-release list DIR\n"
    "       vesker-release report DIR [--database URL] [--data FOLDER] [--days N]   (N days ending today, UTC; 30)\n"
    "add copies the package in, signs it and its offer statement, and starts the release at 0 %\n"
    "unless --rollout says otherwise. Bad input changes nothing and exits with 2.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace vesker::release_tool;
    // The first argument picks the command, and each handler gets only the arguments after it.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string command = arguments.empty() ? "" : arguments[0];
    // With no arguments the offset is 0, so rest is empty and never starts past the end.
    const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    // Each handler returns the process's exit status itself.
    if (command == "init") return Init(rest);
    if (command == "add") return Add(rest);
    if (command == "add-diff") return AddDifferential(rest);
    if (command == "rollout") return Rollout(rest);
    if (command == "halt") return Halt(rest);
    if (command == "resume") return Resume(rest);
    if (command == "list") return List(rest);
    if (command == "report") return Report(rest);
    // The help flags are checked only as the first argument, after every command name.
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return kDone;
    }
    // An empty command, from running with no arguments, also ends here.
    std::fputs(kUsage, stderr);
    return kWrongUse;
}
