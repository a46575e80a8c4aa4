#include "integration/published_catalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "signing/signing_keys.h"
#include "support/child_process.h"

namespace vesker::test {

void PublishCatalogue(const ScratchFolder& scratch, const std::vector<ZipItem>& items, const std::string& rolloutPercent,
                      PublishedCatalogue& published, const std::vector<std::string>& moreToAdd) {
    // A key that cannot be generated stops here, before anything is written.
    const std::optional<signing::PrivateKey> key = signing::PrivateKey::Generate();
    ASSERT_TRUE(key);
    std::string error;
    const std::string keyFile = scratch / "vendor.key";
    ASSERT_TRUE(signing::WritePrivateKeyFile(keyFile, *key, error)) << error;
    const std::string package = scratch / "vesker-3.2.0.0.zip";
    ASSERT_TRUE(WriteZip(package, items));
    published.folder = scratch / "catalogue";
    published.publicKey = signing::PublicKeyText(key->Public());
    // `moreToAdd` is appended after the fixed options, so the tool sees it as further "add"
    // arguments.
    std::vector<std::string> add = {"add",   published.folder, "--version", "3.2.0.0", "--package",
                                    package, "--key",          keyFile,     "--rollout", rolloutPercent};
    add.insert(add.end(), moreToAdd.begin(), moreToAdd.end());
    // "init" must run before "add", which adds to the folder that "init" made.
    const std::vector<std::vector<std::string>> runs = {{"init", published.folder}, add};
    for (const std::vector<std::string>& run : runs) {
        // The tool runs with its output in release.txt, which is shown when a run does not end
        // with status 0 within 30 s.
        ChildProcess tool(VESKER_RELEASE_TOOL_PATH, run, EnvironmentWith({}, {}), scratch / "release.txt");
        ASSERT_TRUE(ExitedWithZero(tool.WaitForExit(std::chrono::seconds(30)))) << ReadTextFile(scratch / "release.txt");
    }
}

}  // namespace vesker::test
