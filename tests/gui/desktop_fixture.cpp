/*
 * Builds the real GTK window and WebKit page that the desktop tests drive, after copying the
 * source tree's page bundle into the program folder. PageHostFixture makes a scratch program
 * folder, installs the bundle there, builds the desktop and makes itself the page's event sink.
 * DesktopDialogFixture does the same with the updater's folder. A display must open before
 * anything is built.
 */
#include "gui/desktop_fixture.h"

#include <filesystem>

#include "platform/desktop/gtk_display.h"
#include "platform/main_loop.h"

namespace vesker::test {

namespace {

void RequireDisplay() {
    // The test command provides a display (a virtual one when the machine has none).
    ASSERT_TRUE(platform::OpenDesktopDisplay()) << "no display could be opened";
}

}  // namespace

void InstallPageBundle(const std::string& programFolder) {
    // The copy is recursive and overwrites, so installing again over the same folder replaces the
    // files instead of failing.
    std::filesystem::copy(VESKER_PAGE_BUNDLE_DIR, programFolder + "installer",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

RealDesktop::RealDesktop(const std::string& programFolder) {
    RequireDisplay();
    window = std::make_shared<platform::GtkWindowHost>(programFolder);
    page = std::make_shared<platform::WebKitPageHost>(
        [shown = window.get()](GtkWidget* view) { shown->PlacePageView(view); });
}

PageHostFixture::PageHostFixture()
    : programFolder(folder / ""), desktop((InstallPageBundle(programFolder), programFolder)) {
    desktop.page->SetEventSink(this);
}

PageHostFixture::~PageHostFixture() {
    desktop.page->SetEventSink(nullptr);
    // Unsubscribes first, then runs the main loop for 20 ms with a condition that is never true,
    // so pending work runs without reaching the sink that is being destroyed.
    platform::IterateMainLoopUntil([] { return false; }, 20);
}

std::string PageHostFixture::PageUri(const std::string& route) const {
    return "file://" + programFolder + "installer/home.html#/" + route;
}

DesktopDialogFixture::DesktopDialogFixture() {
    InstallPageBundle(UpdaterPath(""));
    desktop_ = std::make_unique<RealDesktop>(UpdaterPath(""));
}

platform::DesktopHosts DesktopDialogFixture::Hosts() { return {desktop_->window, desktop_->page}; }

}  // namespace vesker::test
