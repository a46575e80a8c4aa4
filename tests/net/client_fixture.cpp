/*
 * Gives download and post tests a scratch updater folder and runs each transfer on the fixture's
 * own settings, seams and recorder. The constructor keeps the system seams but makes pauses return
 * at once, and creates the config folder that WriteConfig and WriteLocalProfile write into.
 * Download and Post pass the public fields as they stand when called, so a test changes settings
 * or seams before calling them.
 */
#include "net/client_fixture.h"

#include <filesystem>

#include "util/text_codec.h"

namespace vesker::test {

ClientFixture::ClientFixture() : seams(TransferSeams::System()) {
    seams.pause = [](std::chrono::milliseconds) {};
    // create_directory makes no parent folders, so the scratch folder must already exist here.
    std::filesystem::create_directory(scratch_ / "config");
}

// Downloads still running stop, and report nothing more into the recorder that goes with the fixture.
ClientFixture::~ClientFixture() { Shutdown(); }

void ClientFixture::WriteConfig(const std::string& url, const std::string& defaultUrl, const std::string& moreElements) {
    // The URLs and extra elements are inserted unescaped, so a test must pass text that is already
    // valid XML.
    WriteTextFile(scratch_ / "config/config.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><rootconfig><url>" + url +
                                                      "</url><defurl>" + defaultUrl + "</defurl>" + moreElements +
                                                      "</rootconfig>");
}

void ClientFixture::WriteLocalProfile(const std::string& softVersion) {
    WriteTextFile(scratch_ / "config/local.xml",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><rootconfig><softversion>" + softVersion +
                      "</softversion><osversion>os</osversion><macadd>001a2b3c4d5e</macadd><syslan>ENGLISH</syslan>"
                      "<branch>b</branch><device>K40R</device></rootconfig>");
}

std::wstring ClientFixture::UpdaterFolder() const { return AnsiToWide(scratch_.Path().string() + "/"); }

bool ClientFixture::Download(const std::string& url, const std::string& targetPath) {
    // Every download gets the same stop flag, which Shutdown sets.
    return StartDownload({url, targetPath}, settings, seams, recorder.ForDownload(), stopping_);
}

bool ClientFixture::Post(const std::string& url, const std::string& body, KeyValueList headers) {
    return StartPost(url, body, std::move(headers), settings, recorder.ForPost());
}

}  // namespace vesker::test
