/*
 * Starts a fresh updater dialog for a test over a new recording host, and drops it when the
 * fixture ends.
 */
#include "app/dialog_fixture.h"

#include "util/text_codec.h"

namespace vesker::test {

DialogFixture::~DialogFixture() { dialog.reset(); }

UpdaterDialog& DialogFixture::Start(const std::vector<std::string>& arguments, const std::string& programFolder) {
    dialog.reset();
    host = std::make_shared<RecordingHost>();
    std::vector<std::string> commandLine{"vesker-updater"};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    // "vesker-updater" plays the program name, and an empty programFolder means UpdaterFolder().
    dialog = std::make_unique<UpdaterDialog>(Hosts(), AnsiToWide(programFolder.empty() ? UpdaterFolder() : programFolder));
    dialog->OnInitDialog(commandLine);
    return *dialog;
}

}  // namespace vesker::test
