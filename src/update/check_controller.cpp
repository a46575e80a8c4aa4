/*
 * Handles the check answer in the updater dialog. With no offer, the page goes to the info view
 * with a reason word. With an offer, it is either shown here or a copy of the updater is started
 * from the private temporary folder and this dialog closes. A shown offer's version is saved in
 * the local profile along with CkSet "1".
 */
#include "app/updater_dialog.h"
#include "platform/executable_path.h"
#include "platform/private_temp_folder.h"
#include "platform/trace.h"
#include "update/run_program.h"
#include "update/suite_probes.h"
#include "update/update_protocol.h"
#include "update/version_order.h"
#include "util/folders.h"
#include "util/text_codec.h"
#include "web/page_scripts.h"

namespace vesker {

namespace {

constexpr const char* kNoVersionAnswer = "<ErrMsg>no Version</ErrMsg>";

}  // namespace

void UpdaterDialog::OnCheckResponse() {
    platform::Trace("#Dudu#Search response");
    StopTimer();
    if (messageText.empty() || !UpdateProtocol(programFolder).HasNewVersion(messageText)) {
        platform::Trace("#Dudu#not have new version");
        // The info page gets "noVersion" when the server said so, and "post" for an empty answer
        // or any other answer without an offer.
        messageText = messageText.find(kNoVersionAnswer) != std::string::npos ? "noVersion" : "post";
        NavigateToPage(L"home.html#/info");
        return;
    }

    platform::Trace("#Dudu#have new version");
    isFullPackage = IsFullPackage(messageText);
    // The offer is shown in this process only when GetMot gives "1" or IsRunningFromTemp holds;
    // otherwise the copy takes over.
    const bool mayShowHere = (configStore && configStore->GetMot() == "1") || IsRunningFromTemp(programFolder);
    if (!mayShowHere) {
        RelaunchFromTemp();
        return;
    }

    // An offer of the version the user chose to ignore stays hidden, unless the server
    // insists (kitty).
    std::string checkSetting;
    localProfile->GetCkSet(checkSetting);
    std::string lastOffered;
    localProfile->GetNewVer(lastOffered);
    const std::string offered = OfferAttribute(messageText, "Version");
    const std::string kitty = OfferAttribute(messageText, "kitty");
    // Example: with CkSet "0", last offered 2.1 and offer 2.1, nothing is shown; an offer of 2.2,
    // an empty version or any kitty attribute shows it.
    if (kitty.empty() && checkSetting == "0" && !offered.empty() && !IsNewerVersion(offered, lastOffered)) return;

    package_.ready = false;
    const std::wstring packageType = isFullPackage ? L"exe" : L"rar";
    const std::wstring mode = launchedWithArgument && !IsSuiteInstalled() ? L"mini" : L"";
    RunPageScript(PackageTypeScript(packageType, mode));
    NavigateToPage(L"home.html#/newver");
    localProfile->SetNewVer(offered);
    localProfile->SetCkSet("1");
    SaveLocalProfile();
}

void UpdaterDialog::RelaunchFromTemp() {
    if (!configStore) return;
    DeleteTree(AnsiToWide(configStore->GetDownloadPath()));
    DeleteTree(L"./log");

    std::wstring copyFolder;
    const std::string tempFolder = platform::PrivateTempFolder();
    if (!tempFolder.empty()) {
        copyFolder = AnsiToWide(tempFolder) + L"VeskerUpdate";
        DeleteTree(copyFolder);
        CopyTree(programFolder, copyFolder, false);
    }
    const std::string executable = platform::ExecutablePath();
    // Only the executable's file name is kept; with no '/', npos + 1 wraps to 0 and the whole path
    // is used.
    const std::string fileName = executable.substr(executable.find_last_of('/') + 1);
    // Without a temporary folder there is no copy, so the start fails and this run ends all the same.
    RunProgram(copyFolder.empty() ? std::wstring() : copyFolder + L"/" + AnsiToWide(fileName), L"", false, SW_HIDE);
    CancelDialog();
}

}  // namespace vesker
