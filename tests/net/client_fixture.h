#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "net/download_transfer.h"
#include "net/event_recorder.h"
#include "net/post_transfer.h"
#include "support/scoped_current_folder.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace vesker::test {

// An updater folder in a scratch folder (also the current folder), with no proxy settings, the
// transfer settings and seams a test sets (no pause between attempts), and transfers whose
// reports are recorded.
class ClientFixture {
public:
    ClientFixture();
    ~ClientFixture();
    ClientFixture(const ClientFixture&) = delete;
    ClientFixture& operator=(const ClientFixture&) = delete;

    // Writes config/config.xml: the check URLs, then any further elements (e.g. the
    // <http .../> attributes) as given.
    void WriteConfig(const std::string& url, const std::string& defaultUrl, const std::string& moreElements = "");
    // Writes config/local.xml with this softversion (and fixed other keys).
    void WriteLocalProfile(const std::string& softVersion);

    // Starts loading `url` into `targetPath` on `settings` and `seams`, reporting to the recorder.
    bool Download(const std::string& url, const std::string& targetPath);
    // Starts a post of `body` (plain text) on `settings`, its outcome going to the recorder.
    bool Post(const std::string& url, const std::string& body, KeyValueList headers = {});
    // Ends the running downloads quietly, as the updater's shutdown does.
    void Shutdown() { *stopping_ = true; }

    std::string Path(const std::string& relative) const { return scratch_ / relative; }
    std::wstring UpdaterFolder() const;

    TransferSettings settings;
    TransferSeams seams;
    EventRecorder recorder;

private:
    ScratchFolder scratch_;
    ScopedCurrentFolder currentFolder_{scratch_.Path()};
    ScopedEnv registry_{"VESKER_REGISTRY", scratch_ / "registry.reg"};
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vesker::test
