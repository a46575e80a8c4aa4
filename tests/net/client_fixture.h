#pragma once

#include <memory>
#include <string>

#include "net/http_client.h"
#include "net/event_recorder.h"
#include "support/scoped_current_folder.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace vesker::test {

// An updater folder in a scratch folder (also the current folder), with no proxy settings,
// a configuration written by the test, and a client whose events are recorded.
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
    // Creates and initialises the client; the pause between attempts is skipped.
    HttpClient& StartClient();
    const std::shared_ptr<HttpClient>& SharedClient() const { return client_; }

    std::string Path(const std::string& relative) const { return scratch_ / relative; }
    std::wstring UpdaterFolder() const;

    EventRecorder recorder;

private:
    ScratchFolder scratch_;
    ScopedCurrentFolder currentFolder_{scratch_.Path()};
    ScopedEnv registry_{"VESKER_REGISTRY", scratch_ / "registry.reg"};
    std::shared_ptr<HttpClient> client_;
};

}  // namespace vesker::test
