#include <cstdio>

#include "app/updater_dialog.h"
#include "platform/trace.h"
#include "update/package_digest.h"
#include "update/update_protocol.h"
#include "util/folders.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

constexpr const char* kDefaultDownloadFolder = "./download";

// A file name the server may give: one plain name, so the package stays in its folder.
bool IsPlainFileName(const std::string& name) {
    return name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

void UpdaterDialog::StartDownload() {
    // The user's update after an automatic download: the package is already here.
    if (package_.ready) {
        package_.ready = false;
        ReportPhaseProgress("download", 100);
        StartUnpack();
        return;
    }
    if (downloadUnderWay_) {
        platform::Trace("#Dudu#download already under way");
        return;
    }
    UpdateInfo offer;
    UpdateProtocol(programFolder).ParseUpdateInfo(messageText, offer);
    const std::string fileName = offer.Get("FileName");
    const std::string url = offer.Get("FilePath") + "/" + fileName;
    const std::string digest = offer.Get("MD5");

    std::string storedDigest;
    localProfile->GetMd5(storedDigest);
    std::string downloadFolder = configStore ? configStore->GetDownloadPath() : std::string();
    if (downloadFolder.empty()) downloadFolder = kDefaultDownloadFolder;
    // A package of another offer may lie in the folder; it must not be resumed from.
    if (!storedDigest.empty() && storedDigest != digest) DeleteTree(AnsiToWide(downloadFolder));
    MakeFolder(downloadFolder);

    if (fileName.empty()) return;
    if (!IsPlainFileName(fileName)) {
        platform::Trace("#Dudu#package name refused: " + fileName);
        messageText = "download";
        NavigateToPage(L"home.html#/info");
        return;
    }
    package_ = {downloadFolder + "/" + fileName, digest, false};
    downloadUnderWay_ = httpClient->Download(url, package_.localFile);
}

bool UpdaterDialog::VerifyDownloadedPackage() {
    if (package_.digest.empty()) return true;
    if (FileMatchesDigest(package_.localFile, package_.digest)) return true;
    platform::Trace("#Dudu#package digest mismatch: " + package_.localFile);
    std::remove(package_.localFile.c_str());
    return false;
}

void UpdaterDialog::HandleDownloadDone() {
    downloadUnderWay_ = false;
    ReportPhaseProgress("download", progressPercent);
    if (!VerifyDownloadedPackage()) {
        messageText = "download";
        NavigateToPage(L"home.html#/info");
        return;
    }
    if (AutoSet() == "1") {
        // Downloaded on its own; the user decides on the installation.
        package_.ready = true;
        const std::string version = OfferAttribute(messageText, "Version");
        NavigateToPage(L"home.html#/newver");
        localProfile->SetNewVer(version);
        localProfile->SetCkSet("1");
        SaveLocalProfile();
        ShowAndRaise(SW_SHOW);
        return;
    }
    StartUnpack();
}

}  // namespace vesker
