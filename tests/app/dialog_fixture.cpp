#include "app/dialog_fixture.h"

#include <filesystem>

#include "config/xml_doc.h"
#include "platform/main_loop.h"
#include "util/text_codec.h"

namespace vesker::test {

namespace {

std::string MakeUpdaterFolder(const ScratchFolder& suite) {
    std::filesystem::create_directories(suite.Path() / "VeskerUpdate/config");
    std::filesystem::create_directories(suite.Path() / "tmp");
    WriteTextFile(suite.Path() / "Configuration.ver", "[WinVersion]\nPCVersNum=3.1.0.7\n");
    return suite / "VeskerUpdate/";
}

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

}  // namespace

DialogFixture::DialogFixture()
    : updaterFolder_(MakeUpdaterFolder(suite)),
      currentFolder_(updaterFolder_),
      registry_("VESKER_REGISTRY", suite / "registry.reg"),
      tempFolder_("TMPDIR", suite / "tmp"),
      // A background dialog opens the suite's socket: in the scratch folder, not the user's.
      runtimeFolder_("XDG_RUNTIME_DIR", suite / "tmp") {
    WriteTextFile(suite / "registry.reg", "Windows Registry Editor Version 5.00\n");
}

DialogFixture::~DialogFixture() {
    dialog.reset();
    // Leave nothing of this test for the next one's main loop.
    platform::IterateMainLoopUntil([] { return false; }, 20);
}

void DialogFixture::WriteConfig(const std::string& elements) {
    WriteTextFile(UpdaterPath("config/config.xml"), std::string(kDeclaration) + "<rootconfig>" + elements + "</rootconfig>");
}

void DialogFixture::WriteLocalProfile(const std::string& elements) {
    WriteTextFile(UpdaterPath("config/local.xml"), std::string(kDeclaration) + "<rootconfig>" + elements + "</rootconfig>");
}

void DialogFixture::RegisterSuite() {
    WriteTextFile(suite / "registry.reg",
                  "Windows Registry Editor Version 5.00\n\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                  "{E71B40D2-5A3C-4F19-9B2D6C08A4E1F357}]\n\"DisplayName\"=\"Vesker\"\n");
}

UpdaterDialog& DialogFixture::Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> commandLine{"vesker-updater"};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    dialog = std::make_unique<UpdaterDialog>(Hosts(), AnsiToWide(updaterFolder_));
    dialog->OnInitDialog(commandLine);
    return *dialog;
}

void DialogFixture::Deliver(UpdateEvent event, const std::string& text) {
    UpdateEventData data;
    data.code = static_cast<int>(event);
    data.hasText = true;
    data.text = text;
    dialog->ReceiveUpdate(data);
}

bool DialogFixture::RunLoopUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    return platform::IterateMainLoopUntil(done, timeoutMs);
}

std::string DialogFixture::SavedProfileValue(const std::string& key) const {
    XmlDoc document;
    std::string value;
    if (document.LoadFile(UpdaterPath("config/local.xml"))) document.GetElementText(key, value);
    return value;
}

std::string DialogFixture::UpdaterPath(const std::string& relative) const { return updaterFolder_ + relative; }

std::string DialogFixture::TempFolder() const { return suite / "tmp"; }

std::string OfferResponse(const std::string& attributes, const std::string& description) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><updateresponse><UpdateFile " + attributes +
           "/><Description>" + description + "</Description></updateresponse>";
}

}  // namespace vesker::test
