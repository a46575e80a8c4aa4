#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/scoped_current_folder.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace vesker::test {

// A suite folder in a scratch folder with the updater's folder "VeskerUpdate/" in it (also
// the current folder), the suite's version file, no registry entries, and private temporary
// and runtime folders of its own.
class UpdaterFolderFixture : public ::testing::Test {
protected:
    UpdaterFolderFixture();
    ~UpdaterFolderFixture() override;

    // config/config.xml with these elements inside `rootconfig`.
    void WriteConfig(const std::string& elements);
    // config/local.xml with these elements inside `rootconfig`.
    void WriteLocalProfile(const std::string& elements);
    // Makes the suite's uninstall entry exist, or not.
    void RegisterSuite(bool registered = true);

    // Runs the main loop until `done` holds; false after `timeoutMs`.
    bool RunLoopUntil(const std::function<bool()>& done, unsigned timeoutMs = 10000);

    // A key of the local profile as saved on disk ("" when missing).
    std::string SavedProfileValue(const std::string& key) const;
    // The updater's folder, ending with "/", and paths in it.
    const std::string& UpdaterFolder() const { return updaterFolder_; }
    std::string UpdaterPath(const std::string& relative) const { return updaterFolder_ + relative; }
    // What TMPDIR says, and the updater's private temporary folder under it.
    std::string TempFolder() const;
    std::string PrivateTempFolder() const;

    ScratchFolder suite;

private:
    std::string updaterFolder_;
    ScopedCurrentFolder currentFolder_;
    ScopedEnv registry_;
    ScopedEnv tempFolder_;
    ScopedEnv runtimeFolder_;
};

// A check answer offering one package; `attributes` are those of its UpdateFile element.
std::string OfferResponse(const std::string& attributes, const std::string& description = "New");
// The hexadecimal MD5 of `bytes`.
std::string Md5Of(const std::string& bytes);

}  // namespace vesker::test
