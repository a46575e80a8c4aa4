#include "net/client_fixture.h"

#include <filesystem>

#include "util/text_codec.h"

namespace vesker::test {

ClientFixture::ClientFixture() { std::filesystem::create_directory(scratch_ / "config"); }

ClientFixture::~ClientFixture() {
    if (client_) client_->Shutdown();
}

void ClientFixture::WriteConfig(const std::string& url, const std::string& defaultUrl, const std::string& moreElements) {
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

HttpClient& ClientFixture::StartClient() {
    client_ = HttpClient::Create(UpdaterFolder());
    TransferSeams seams = TransferSeams::System();
    seams.pause = [](std::chrono::milliseconds) {};
    client_->SetTransferSeams(seams);
    client_->SetStatusCallback(recorder.Callback());
    client_->Init(UpdaterFolder());
    return *client_;
}

}  // namespace vesker::test
