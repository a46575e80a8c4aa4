/*
 * Checks LoadClientKey, which reads a client key file of ClientHasher::kKeyBytes bytes, or makes
 * one when none exists. It returns a ClientHasher whose Hash and Fingerprint give hex text that
 * depends on the key. Files of the wrong size are refused and left untouched.
 */
#include "service/client_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/scratch_folder.h"

namespace vesker::service {
namespace {

using test::ScratchFolder;

TEST(ClientKey, IsMadeOnceAsAPrivateFileAndHashesWithHmacSha256) {
    ScratchFolder folder;
    // No file exists yet, so this first load makes one.
    const std::string path = folder / kClientKeyFile;
    std::string error;
    const std::optional<ClientHasher> made = LoadClientKey(path, error);
    ASSERT_TRUE(made) << error;
    struct stat facts {};
    ASSERT_EQ(stat(path.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    EXPECT_EQ(facts.st_size, static_cast<off_t>(ClientHasher::kKeyBytes));
    // Only the key file may remain in the folder afterwards.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1) << "a temporary file was left";

    const std::optional<ClientHasher> again = LoadClientKey(path, error);
    ASSERT_TRUE(again) << error;
    // A second load reads the same key back, so the hashes and the fingerprint match the first
    // load's.
    EXPECT_EQ(again->Hash("client-1"), made->Hash("client-1"));
    EXPECT_EQ(again->Fingerprint(), made->Fingerprint());
    // Different client names hash differently under the same key.
    EXPECT_NE(made->Hash("client-1"), made->Hash("client-2"));

    // Against Python's hmac and hashlib for the key 00 01 02 ... 1f.
    ClientHasher::Key key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i);
    // Writing over the key just made lets a fixed 32-byte key be checked against known results.
    test::WriteTextFile(path, std::string(key.begin(), key.end()));
    const std::optional<ClientHasher> known = LoadClientKey(path, error);
    ASSERT_TRUE(known) << error;
    EXPECT_EQ(known->Hash("client-1"), "68dd798ddd1178d18a2a954692738f4fb10cec83baf5f4094d01cf0f31a0fbcc");
    EXPECT_EQ(known->Fingerprint(), "630dcd2966c43366");
    // The fingerprint changes with the key.
    EXPECT_NE(known->Fingerprint(), made->Fingerprint());
}

TEST(ClientKey, AFileThatHoldsNoKeyIsAnErrorAndStaysAsItIs) {
    ScratchFolder folder;
    struct Case {
        const char* name;
        std::string content;  // none: a folder stands at the path
        const char* error;
    };
    const std::vector<Case> cases = {
        {"too short", "0123456789", "holds 10 bytes, not 32"},
        {"too long", std::string(33, 'k'), "holds 33 bytes, not 32"},
        {"empty", "", "holds 0 bytes"},
    };
    // Each wrong length, empty included, gives an error that names the size, and the file keeps
    // the bytes written to it.
    for (const Case& c : cases) {
        const std::string path = folder / c.name;
        test::WriteTextFile(path, c.content);
        std::string error;
        EXPECT_FALSE(LoadClientKey(path, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(test::ReadTextFile(path), c.content) << c.name;
    }
    std::string error;
    // A path in a missing folder cannot be created, and that is reported as an error.
    EXPECT_FALSE(LoadClientKey(folder / "missing/client.key", error));
    EXPECT_NE(error.find("cannot create the client key"), std::string::npos) << error;
}

}  // namespace
}  // namespace vesker::service
