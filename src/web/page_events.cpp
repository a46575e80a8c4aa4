#include "app/updater_dialog.h"
#include "config/xml_doc.h"
#include "platform/process_spawn.h"
#include "update/suite_probes.h"
#include "util/text_codec.h"
#include "web/page_scripts.h"

namespace vesker {

namespace {

// The values the offer's details page shows: the first UpdateFile's Version and Size and
// the first Description's text; each empty when missing, all empty for text that is not XML.
struct OfferDetails {
    std::string version;
    std::string size;
    std::string description;
};

OfferDetails ReadOfferDetails(const std::string& response) {
    OfferDetails details;
    XmlDoc document;
    if (!document.LoadText(response)) return details;
    document.GetAttribute("UpdateFile", "Version", details.version);
    document.GetAttribute("UpdateFile", "Size", details.size);
    document.GetElementText("Description", details.description);
    return details;
}

}  // namespace

void UpdaterDialog::OnPageClick(const std::string& elementId) {
    if (elementId.empty()) return;
    const auto setAutoSet = [this](const char* mode) {
        localProfile->SetAutoSet(mode);
        SaveLocalProfile();
    };
    if (elementId == "btn_setting_next") {
        CancelDialog();
    } else if (elementId == "btn_info_close") {
        ShowAndRaise(SW_HIDE);
    } else if (elementId == "progress_btn_finish") {
        CancelDialog();
    } else if (elementId == "newver_btn_update") {
        NavigateToPage(L"home.html#/download");
    } else if (elementId == "newver_link_detail") {
        if (launchedWithArgument && !IsSuiteInstalled()) {
            // The stand-alone setup has no details page of its own: the browser shows them.
            const std::string detailUrl = configStore ? configStore->GetUrlDetail() : std::string();
            platform::StartProgramByName("xdg-open", {detailUrl});
        } else {
            NavigateToPage(L"home.html#/detail");
        }
    } else if (elementId == "newver_link_ignore") {
        localProfile->SetCkSet("0");
        SaveLocalProfile();
        CancelDialog();
    } else if (elementId == "radio_auto") {
        setAutoSet("0");
    } else if (elementId == "radio_autodownload") {
        setAutoSet("1");
    } else if (elementId == "radio_notifyme") {
        setAutoSet("2");
    } else if (elementId == "radio_manual") {
        setAutoSet("3");
    }
}

void UpdaterDialog::OnTitleChange(const std::string& title) {
    if (title == "newver") {
        const std::string autoSet = AutoSet();
        // A package already downloaded waits for the user here instead of coming again.
        if ((autoSet == "0" || autoSet == "1") && !package_.ready) {
            NavigateToPage(L"home.html#/download");
        } else {
            ShowAndRaise(SW_SHOW);
        }
    } else if (title == "download") {
        StartDownload();
    } else if (title == "info") {
        if (!messageText.empty()) RunPageScript(ShowInfoScript(AnsiToWide(messageText)));
    } else if (title == "loading") {
        ShowAndRaise(SW_SHOW);
    } else if (title == "detail") {
        if (!messageText.empty()) {
            const OfferDetails details = ReadOfferDetails(messageText);
            RunPageScript(ChangeVerTextScript(AnsiToWide(details.version), AnsiToWide(details.size),
                                              AnsiToWide(details.description)));
        }
    }
}

}  // namespace vesker
