// vesker-sign as a real process: its exit codes and what it prints for each command.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "signing/package_signature.h"
#include "signing/sign_tool_run.h"
#include "signing/signing_keys.h"
#include "signing/test_keys.h"
#include "support/scratch_folder.h"

namespace vesker::signing {
namespace {

using test::OneLine;
using test::ReadTextFile;
using test::RunSignTool;
using test::ScratchFolder;
using test::SignToolRun;
using test::WriteTextFile;

// The exit code for a signature that does not hold and for a key file that cannot be made.
constexpr int kFailed = 1;
// The exit code for wrong arguments, and also for a key or package that cannot be read.
constexpr int kWrongUse = 2;
// Only the start of the usage text is checked, as a prefix of the whole output.
constexpr const char* kUsageStart = "usage: vesker-sign generate-key PRIVATE_FILE\n";

// A plain substring test, unrelated to SignatureCheck::Holds.
bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string CommandLine(const std::vector<std::string>& arguments) {
    std::string line = "vesker-sign";
    // Each argument is quoted, so an empty argument shows as '' in a failure message.
    for (const std::string& argument : arguments) line += " '" + argument + "'";
    return line;
}

class SignToolTest : public testing::Test {
protected:
    ScratchFolder scratch;
    std::string keyPath = scratch / "vendor.key";
    std::string packagePath = scratch / "package.zip";

    // Every test starts with the same small package file in a fresh scratch folder.
    void SetUp() override { WriteTextFile(packagePath, "the package's bytes"); }

    SignToolRun Run(const std::vector<std::string>& arguments) { return RunSignTool(arguments, scratch); }
    // The public key text that generate-key printed for a new key at `path`.
    std::string GenerateKey(const std::string& path) {
        const SignToolRun run = Run({"generate-key", path});
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
        // Without its line end, so the text can be used directly as a verify argument.
        return OneLine(run.output);
    }
    std::string Sign(const std::string& key, const std::string& package) {
        const SignToolRun run = Run({"sign", key, package});
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
        return OneLine(run.output);
    }
};

TEST_F(SignToolTest, WrongUseGivesTheUsageOnStandardErrorAndChangesNothing) {
    // Missing and extra arguments for each command, a command in other case, a dashed command and
    // an unknown one; verify needs three arguments after its name.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"generate-key"},
        {"generate-key", keyPath, "extra"},
        {"sign", keyPath},
        {"sign", keyPath, packagePath, "extra"},
        {"verify", "KEY", packagePath},
        {"verify", "KEY", packagePath, "SIGNATURE", "extra"},
        {"Sign", keyPath, packagePath},
        {"--generate-key", keyPath},
        {"make-key", keyPath},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const SignToolRun run = Run(arguments);
        const std::string shown = CommandLine(arguments);
        EXPECT_EQ(run.exitCode, kWrongUse) << shown;
        EXPECT_EQ(run.output, "") << shown;
        // `rfind(prefix, 0) == 0` tests that the text starts with the prefix.
        EXPECT_EQ(run.errorOutput.rfind(kUsageStart, 0), 0u) << shown << ": " << run.errorOutput;
        // Even generate-key with an extra argument must not leave a key file behind.
        EXPECT_FALSE(std::filesystem::exists(keyPath)) << shown;
    }
    // Unlike the cases above, --help is right use: usage goes to standard output with exit code 0.
    const SignToolRun help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.output.rfind(kUsageStart, 0), 0u) << help.output;
    EXPECT_EQ(help.errorOutput, "");
}

TEST_F(SignToolTest, GenerateKeyWritesAKeyForTheOwnerAloneAndPrintsItsPublicKey) {
    const SignToolRun run = Run({"generate-key", keyPath});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.errorOutput, "");
    struct stat info {};
    ASSERT_EQ(stat(keyPath.c_str(), &info), 0);
    // The mask keeps the set-id and sticky bits too, so exactly owner read and write is required.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::string error;
    const std::optional<PrivateKey> key = ReadPrivateKeyFile(keyPath, error);
    ASSERT_TRUE(key) << error;
    // The printed line must be the public half of the key that was actually written.
    EXPECT_EQ(run.output, PublicKeyText(key->Public()) + "\n");
}

TEST_F(SignToolTest, GenerateKeyWhereNoNewFileCanBeMadeFailsAndChangesNothing) {
    GenerateKey(keyPath);
    const std::string earlierKey = ReadTextFile(keyPath);
    // An existing key file and a path inside a missing folder must both fail with exit code 1 and
    // name the path.
    for (const std::string& path : {keyPath, scratch / "no-such-folder/vendor.key"}) {
        const SignToolRun run = Run({"generate-key", path});
        EXPECT_EQ(run.exitCode, kFailed) << path;
        EXPECT_EQ(run.output, "") << path;
        EXPECT_TRUE(Holds(run.errorOutput, path)) << run.errorOutput;
    }
    // The existing file is refused with the EEXIST message, and its earlier key stays unchanged.
    EXPECT_TRUE(Holds(Run({"generate-key", keyPath}).errorOutput, std::strerror(EEXIST)));
    EXPECT_EQ(ReadTextFile(keyPath), earlierKey);
    // The tool must not create the missing folder to make the key.
    EXPECT_FALSE(std::filesystem::exists(scratch / "no-such-folder"));
}

TEST_F(SignToolTest, TheGeneratedPublicKeyVerifiesWhatSignPrinted) {
    const std::string publicKey = GenerateKey(keyPath);
    const std::string signature = Sign(keyPath, packagePath);
    const SignToolRun run = Run({"verify", publicKey, packagePath, signature});
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    // A signature that holds produces no text on either stream.
    EXPECT_EQ(run.output + run.errorOutput, "");
    const std::optional<PublicKey> key = ReadPublicKeyText(publicKey);
    ASSERT_TRUE(key);
    // The library accepts the tool's printed signature and key text, so both use the same formats.
    EXPECT_EQ(CheckFileSignature(packagePath, *key, signature), SignatureCheck::Holds);
}

TEST_F(SignToolTest, ASignatureThatDoesNotHoldExitsWithOne) {
    const std::string publicKey = GenerateKey(keyPath);
    const std::string signature = Sign(keyPath, packagePath);
    const std::string otherPackage = scratch / "other.zip";
    WriteTextFile(otherPackage, "the package's bytes, changed");
    const std::string otherKey = scratch / "other.key";
    const std::string otherPublicKey = GenerateKey(otherKey);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"other package", {"verify", publicKey, otherPackage, signature}},
        {"another key's public key", {"verify", otherPublicKey, packagePath, signature}},
        {"another key's signature", {"verify", publicKey, packagePath, Sign(otherKey, packagePath)}},
        {"the other package's signature", {"verify", publicKey, packagePath, Sign(keyPath, otherPackage)}},
        {"empty signature", {"verify", publicKey, packagePath, ""}},
        {"garbage signature", {"verify", publicKey, packagePath, "garbage"}},
        {"truncated signature", {"verify", publicKey, packagePath, signature.substr(0, 60)}},
    };
    for (const Case& c : cases) {
        const SignToolRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, kFailed) << c.name;
        EXPECT_EQ(run.output, "") << c.name;
        // Every rejection names itself with this phrase on standard error.
        EXPECT_TRUE(Holds(run.errorOutput, "does not hold")) << c.name << ": " << run.errorOutput;
    }
}

TEST_F(SignToolTest, AKeyOrPackageThatCannotBeReadExitsWithTwoAndNeverShowsThePrivateKey) {
    const std::string publicKey = GenerateKey(keyPath);
    const std::string signature = Sign(keyPath, packagePath);
    // The key file's text without its line end, used both as a wrong verify argument and to look
    // for leaks.
    const std::string privateKeyText = OneLine(ReadTextFile(keyPath));
    const std::string damagedKey = scratch / "damaged.key";
    std::filesystem::copy_file(keyPath, damagedKey);
    // Byte 40 lies in the public half (bytes 32 to 63), so the file still decodes but its halves
    // no longer match.
    test::ChangeKeyFileByte(damagedKey, 40);
    const std::string publicKeyFile = scratch / "public.key";
    WriteTextFile(publicKeyFile, publicKey + "\n");
    const std::string missing = scratch / "missing";
    std::filesystem::create_directory(scratch / "folder.zip");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"sign with a missing key", {"sign", missing, packagePath}},
        {"sign with a damaged key", {"sign", damagedKey, packagePath}},
        {"sign with the public key's file", {"sign", publicKeyFile, packagePath}},
        {"sign a missing package", {"sign", keyPath, missing}},
        {"sign a folder", {"sign", keyPath, scratch / "folder.zip"}},
        {"verify with a text that is no key", {"verify", "no key", packagePath, signature}},
        {"verify with the private key's text", {"verify", privateKeyText, packagePath, signature}},
        {"verify with the key file's name", {"verify", keyPath, packagePath, signature}},
        {"verify a missing package", {"verify", publicKey, missing, signature}},
        {"verify a folder", {"verify", publicKey, scratch / "folder.zip", signature}},
    };
    for (const Case& c : cases) {
        const SignToolRun run = Run(c.arguments);
        // An unreadable key or package counts as wrong use, exit code 2, not as a failed check
        // with exit code 1.
        EXPECT_EQ(run.exitCode, kWrongUse) << c.name << ": " << run.errorOutput;
        EXPECT_EQ(run.output, "") << c.name;
        EXPECT_EQ(run.errorOutput.rfind("vesker-sign: ", 0), 0u) << c.name << ": " << run.errorOutput;
        // The start of the private key text must never appear, even when that very text was given
        // as the argument.
        EXPECT_FALSE(Holds(run.errorOutput, privateKeyText.substr(0, 16))) << c.name << ": " << run.errorOutput;
    }
}

}  // namespace
}  // namespace vesker::signing
