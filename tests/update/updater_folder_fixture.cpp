/*
 * Lays out a scratch suite folder for updater tests and keeps the process pointed at it while the
 * fixture lives. Members are built in declaration order: suite first, then VeskerUpdate with its
 * config folder, a sibling tmp folder and the suite's version file, then the current folder and
 * the VESKER_REGISTRY, TMPDIR and XDG_RUNTIME_DIR variables set into the scratch folder. The
 * helpers rewrite whole files and read saved profile values back.
 */
#include "update/updater_folder_fixture.h"

#include <glib.h>
#include <unistd.h>

#include <filesystem>

#include "config/xml_doc.h"
#include "platform/main_loop.h"

namespace vesker::test {

namespace {

std::string MakeUpdaterFolder(const ScratchFolder& suite) {
    std::filesystem::create_directories(suite.Path() / "VeskerUpdate/config");
    std::filesystem::create_directories(suite.Path() / "tmp");
    WriteTextFile(suite.Path() / "Configuration.ver", "[WinVersion]\nPCVersNum=3.1.0.7\n");
    return suite / "VeskerUpdate/";
}

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr const char* kEmptyRegistry = "Windows Registry Editor Version 5.00\n";

}  // namespace

UpdaterFolderFixture::UpdaterFolderFixture()
    : updaterFolder_(MakeUpdaterFolder(suite)),
      currentFolder_(updaterFolder_),
      registry_("VESKER_REGISTRY", suite / "registry.reg"),
      tempFolder_("TMPDIR", suite / "tmp"),
      // A background updater opens the suite's socket: in the scratch folder, not the user's.
      runtimeFolder_("XDG_RUNTIME_DIR", suite / "tmp") {
    WriteTextFile(suite / "registry.reg", kEmptyRegistry);
}

UpdaterFolderFixture::~UpdaterFolderFixture() {
    // Leave nothing of this test for the next one's main loop.
    platform::IterateMainLoopUntil([] { return false; }, 20);
}

void UpdaterFolderFixture::WriteConfig(const std::string& elements) {
    // Each call replaces the whole file.
    WriteTextFile(UpdaterPath("config/config.xml"), std::string(kDeclaration) + "<rootconfig>" + elements + "</rootconfig>");
}

void UpdaterFolderFixture::WriteLocalProfile(const std::string& elements) {
    WriteTextFile(UpdaterPath("config/local.xml"), std::string(kDeclaration) + "<rootconfig>" + elements + "</rootconfig>");
}

void UpdaterFolderFixture::RegisterSuite(bool registered) {
    // When registered, the export carries one uninstall key with a DisplayName; otherwise the file
    // returns to the bare header.
    WriteTextFile(suite / "registry.reg",
                  registered ? "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                               "{E71B40D2-5A3C-4F19-9B2D6C08A4E1F357}]\n\"DisplayName\"=\"Vesker\"\n"
                             : kEmptyRegistry);
}

bool UpdaterFolderFixture::RunLoopUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    return platform::IterateMainLoopUntil(done, timeoutMs);
}

std::string UpdaterFolderFixture::SavedProfileValue(const std::string& key) const {
    XmlDoc document;
    std::string value;
    // A missing or unparseable file, or an absent key, leaves the value empty.
    if (document.LoadFile(UpdaterPath("config/local.xml"))) document.GetElementText(key, value);
    return value;
}

std::string UpdaterFolderFixture::TempFolder() const { return suite / "tmp"; }

std::string UpdaterFolderFixture::PrivateTempFolder() const {
    // One folder per user id, ending with "/"; the workflow tests expect the updater's copy inside
    // it.
    return TempFolder() + "/vesker-" + std::to_string(getuid()) + "/";
}

std::string OfferResponse(const std::string& attributes, const std::string& description) {
    // attributes and description are spliced in unescaped, so callers pass quoted attribute text
    // such as Version="9.0".
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><updateresponse><UpdateFile " + attributes +
           "/><Description>" + description + "</Description></updateresponse>";
}

std::string Md5Of(const std::string& bytes) {
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    // glib returns a newly allocated string, which is copied here before g_free releases it.
    std::string text = hex;
    g_free(hex);
    return text;
}

}  // namespace vesker::test
