// vesker-sign's offer statement commands as a real process: what sign-offer prints is what
// verify-offer, with the updater's own checks, accepts; and every wrong use leaves exit code 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signing/sign_tool_run.h"
#include "support/scratch_folder.h"

namespace vesker::signing {
namespace {

using test::OneLine;
using test::RunSignTool;
using test::ScratchFolder;
using test::SignToolRun;
using test::WriteTextFile;

// Exit code for a check that ran and refused.
constexpr int kFailed = 1;
// Exit code for bad arguments or unreadable input.
constexpr int kWrongUse = 2;

// Each test gets a fresh scratch folder holding a new vendor key and a package. `publicKey` holds
// the public key text that generate-key printed.
class OfferToolTest : public testing::Test {
protected:
    ScratchFolder scratch;
    std::string keyPath = scratch / "vendor.key";
    std::string packagePath = scratch / "vesker-3.2.0.0.zip";
    std::string answerPath = scratch / "answer.xml";
    std::string publicKey;

    void SetUp() override {
        // 300 KiB of 'z' as the package, so the signed length and digest are those of this file.
        WriteTextFile(packagePath, std::string(300 * 1024, 'z'));
        publicKey = OneLine(Run({"generate-key", keyPath}).output);
    }
    SignToolRun Run(const std::vector<std::string>& arguments) { return RunSignTool(arguments, scratch); }
    // An answer offering the package with Size `size` and the element sign-offer printed.
    void WriteAnswer(const std::string& version, const std::string& size, const std::string& statementElement) {
        WriteTextFile(answerPath, "<?xml version=\"1.0\"?><updateresponse><UpdateFile Version=\"" + version +
                                      "\" Size=\"" + size + "\" Filename=\"vesker-3.2.0.0.zip\" URL=\"http://127.0.0.1/\"/>" +
                                      statementElement + "</updateresponse>");
    }
    // Runs sign-offer with the vendor key and package plus `options`. A failed signing is reported
    // here, and the one printed line is returned.
    std::string SignOffer(const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"sign-offer", keyPath, "--package", packagePath};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const SignToolRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
        return OneLine(run.output);
    }
};

// The element from sign-offer, placed in an answer for the same version, verifies against the
// package when the installed version is older.
TEST_F(OfferToolTest, WhatSignOfferPrintsVerifiesWithThePackage) {
    const std::string element = SignOffer({"--version", "3.2.0.0", "--channel", "beta", "--critical"});
    EXPECT_EQ(element.rfind("<OfferStatement Text=\"", 0), 0u) << element;
    WriteAnswer("3.2.0.0", "25", element);
    const SignToolRun run = Run({"verify-offer", publicKey, answerPath, packagePath, "--installed", "3.1.9.9"});
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::string keyId = OneLine(Run({"key-id", publicKey}).output);
    EXPECT_EQ(keyId.size(), 16u);
    EXPECT_NE(run.output.find("key " + keyId), std::string::npos) << run.output;
    // The tool prints the key's id, and never the public key text itself.
    EXPECT_EQ(run.output.find(publicKey), std::string::npos) << "keys are named by their id only";
}

TEST_F(OfferToolTest, VerifyOfferRefusesWhatTheUpdaterWouldRefuse) {
    const std::string fullStatement = SignOffer({"--version", "3.2.0.0"});
    const std::string otherKey = scratch / "other.key";
    Run({"generate-key", otherKey});
    const std::string strangersStatement =
        OneLine(Run({"sign-offer", otherKey, "--package", packagePath, "--version", "3.2.0.0"}).output);
    struct Case {
        const char* name;
        std::string version, size, element;
        std::vector<std::string> extra;
        bool changePackage;
    };
    const std::vector<Case> cases = {
        {"no statement", "3.2.0.0", "25", "", {}, false},
        {"another key's statement", "3.2.0.0", "25", strangersStatement, {}, false},
        {"the answer names another version", "3.3.0.0", "25", fullStatement, {}, false},
        {"a differential answer for a full statement", "3.2.0.0", "5", fullStatement, {}, false},
        {"not newer than the installed suite", "3.2.0.0", "25", fullStatement, {"--installed", "3.10"}, false},
        {"the package changed after signing", "3.2.0.0", "25", fullStatement, {}, true},
    };
    for (const Case& c : cases) {
        WriteAnswer(c.version, c.size, c.element);
        // Rewrites the package with the same length but other bytes, so only the digest differs.
        // This case is last because the package stays changed for any case after it.
        if (c.changePackage) WriteTextFile(packagePath, std::string(300 * 1024, 'y'));
        std::vector<std::string> arguments = {"verify-offer", publicKey, answerPath, packagePath};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const SignToolRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, kFailed) << c.name << ": " << run.errorOutput;
        EXPECT_FALSE(run.errorOutput.empty()) << c.name;
    }
}

// Bad arguments, missing files, an unusable version or validity, an unknown option, or an option
// without its value all exit with 2. No error output may contain the public key text.
TEST_F(OfferToolTest, WrongUseExitsWithTwoAndPrintsNoKey) {
    WriteAnswer("3.2.0.0", "25", SignOffer({"--version", "3.2.0.0"}));
    const std::vector<std::vector<std::string>> cases = {
        {"sign-offer", keyPath, "--version", "3.2.0.0"},
        {"sign-offer", keyPath, "--package", packagePath},
        {"sign-offer", keyPath, "--package", scratch / "missing.zip", "--version", "3.2"},
        {"sign-offer", scratch / "missing.key", "--package", packagePath, "--version", "3.2"},
        {"sign-offer", keyPath, "--package", packagePath, "--version", "3.2\nversion=9"},
        {"sign-offer", keyPath, "--package", packagePath, "--version", "3.2", "--valid-days", "0"},
        {"sign-offer", keyPath, "--package", packagePath, "--version", "3.2", "--valid-days", "-3"},
        {"sign-offer", keyPath, "--package", packagePath, "--version", "3.2", "--bogus", "x"},
        {"sign-offer", keyPath, "--package", packagePath, "--version"},
        {"verify-offer", publicKey},
        {"verify-offer", "no key", answerPath},
        {"verify-offer", publicKey, scratch / "missing.xml"},
        {"verify-offer", publicKey, answerPath, scratch / "missing.zip"},
        {"key-id", "no key"},
        {"key-id"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const SignToolRun run = Run(arguments);
        std::string line;
        // Rebuilds the command line so a failure names the case.
        for (const std::string& argument : arguments) line += " " + argument;
        EXPECT_EQ(run.exitCode, kWrongUse) << line << ": " << run.errorOutput;
        EXPECT_EQ(run.errorOutput.find(publicKey), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace vesker::signing
