/*
 * Tests SpawnProgram with small shell scripts written to a scratch folder. When asked to wait, it
 * returns the program's exit code. Without waiting it returns 0 at once and lets the program run
 * on. It returns −1 when the program cannot start. StartProgramByName reports false for a name
 * that cannot be found.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/main_loop.h"
#include "platform/process_spawn.h"
#include "support/scratch_folder.h"

namespace vesker::platform {
namespace {

using test::ReadTextFile;
using test::ScratchFolder;
using test::WriteTextFile;

std::string Script(const ScratchFolder& folder, const std::string& name, const std::string& body) {
    const std::string path = folder / name;
    WriteTextFile(path, "#!/bin/sh\n" + body);
    // owner_all gives read, write and execute to the owner only, which lets the script run.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST(ProcessSpawnTest, WaitingGivesTheExitCodeAndRunsInTheGivenFolder) {
    ScratchFolder folder;
    // out.txt is a relative path, so it lands in the working folder passed to SpawnProgram; the
    // script writes its first argument and its current directory there, then exits with 3.
    const std::string script = Script(folder, "report.sh", "echo \"$1|$(pwd)\" > out.txt\nexit 3\n");
    EXPECT_EQ(SpawnProgram(script, {"-diffupdate"}, folder.Path().string(), true), 3);
    EXPECT_EQ(ReadTextFile(folder / "out.txt"), "-diffupdate|" + folder.Path().string() + "\n");
}

TEST(ProcessSpawnTest, WithoutWaitingReturnsAtOnceAndTheProgramRunsOn) {
    ScratchFolder folder;
    const std::string script = Script(folder, "slow.sh", "sleep 1\necho done > done.txt\n");
    EXPECT_EQ(SpawnProgram(script, {}, folder.Path().string(), false), 0);
    // Checked right after the return: the script sleeps a second first, so the file cannot exist
    // yet.
    EXPECT_FALSE(std::filesystem::exists(folder / "done.txt"));
    EXPECT_TRUE(IterateMainLoopUntil([&] { return std::filesystem::exists(folder / "done.txt"); }, 10000));
}

TEST(ProcessSpawnTest, ProgramsThatCannotStart) {
    ScratchFolder folder;
    WriteTextFile(folder / "plain.txt", "not a program");
    // An empty path, a missing file, a plain text file and a directory must each fail in both
    // modes.
    const std::string cases[] = {"", folder / "missing", folder / "plain.txt", folder.Path().string()};
    for (const auto& path : cases) {
        EXPECT_EQ(SpawnProgram(path, {}, "", true), -1) << path;
        EXPECT_EQ(SpawnProgram(path, {}, "", false), -1) << path;
    }
    EXPECT_FALSE(StartProgramByName("vesker-no-such-program", {}));
}

}  // namespace
}  // namespace vesker::platform
