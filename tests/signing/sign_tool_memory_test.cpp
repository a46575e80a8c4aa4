// vesker-sign reads a package of any size in memory of a fixed size, and reads all of it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "signing/sign_tool_run.h"
#include "support/scratch_folder.h"

namespace vesker::signing {
namespace {

using test::OneLine;
using test::RunSignTool;
using test::ScratchFolder;
using test::SignToolRun;

constexpr off_t kMiB = 1024 * 1024;
constexpr off_t kPackageBytes = 256 * kMiB;
constexpr long kMostResidentKiB = 32 * 1024;

// Writes `text` at `offset` of the file at `path`, making it as long as `length` when shorter;
// what is not written stays a hole.
void WriteAt(const std::string& path, off_t offset, const std::string& text, off_t length = 0) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0) << path;
    EXPECT_EQ(pwrite(descriptor, text.data(), text.size(), offset), static_cast<ssize_t>(text.size()));
    if (length > 0) {
        EXPECT_EQ(ftruncate(descriptor, length), 0);
    }
    close(descriptor);
}

TEST(SignToolMemoryTest, AQuarterGigabytePackageIsSignedAndVerifiedInLittleMemoryToItsLastByte) {
    ScratchFolder scratch;
    const std::string keyPath = scratch / "vendor.key";
    const std::string package = scratch / "large.zip";
    WriteAt(package, 0, "PK\x03\x04", kPackageBytes);
    for (const off_t offset : {64 * kMiB + 3, 200 * kMiB, kPackageBytes - 4}) WriteAt(package, offset, "data");

    const SignToolRun generated = RunSignTool({"generate-key", keyPath}, scratch);
    ASSERT_EQ(generated.exitCode, 0) << generated.errorOutput;
    const SignToolRun signedRun = RunSignTool({"sign", keyPath, package}, scratch);
    ASSERT_EQ(signedRun.exitCode, 0) << signedRun.errorOutput;
    EXPECT_LT(signedRun.peakResidentKiB, kMostResidentKiB);
    const std::vector<std::string> verify = {"verify", OneLine(generated.output), package, OneLine(signedRun.output)};
    const SignToolRun verified = RunSignTool(verify, scratch);
    EXPECT_EQ(verified.exitCode, 0) << verified.errorOutput;
    EXPECT_LT(verified.peakResidentKiB, kMostResidentKiB);

    WriteAt(package, 200 * kMiB + 1, "A");
    const SignToolRun changed = RunSignTool(verify, scratch);
    EXPECT_EQ(changed.exitCode, 1) << changed.errorOutput;
    EXPECT_LT(changed.peakResidentKiB, kMostResidentKiB);
}

}  // namespace
}  // namespace vesker::signing
