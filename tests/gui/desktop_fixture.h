#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/dialog_fixture.h"
#include "platform/desktop/gtk_window_host.h"
#include "platform/desktop/webkit_page_host.h"
#include "platform/page_host.h"
#include "support/scratch_folder.h"

namespace vesker::test {

// Copies the page bundle of the source tree into `programFolder` + "installer/".
void InstallPageBundle(const std::string& programFolder);

// The real window and web page, as the factory makes them for the desktop.
struct RealDesktop {
    explicit RealDesktop(const std::string& programFolder);
    std::shared_ptr<platform::GtkWindowHost> window;
    std::shared_ptr<platform::WebKitPageHost> page;
};

// The window and page over a program folder that holds the page bundle, without the
// updater dialog: the test is the sink and records what the page reports.
class PageHostFixture : public ::testing::Test, public platform::PageEvents {
protected:
    PageHostFixture();
    ~PageHostFixture() override;

    // The file URI of home.html with `route` as its fragment.
    std::string PageUri(const std::string& route) const;

    void OnTitleChange(const std::string& title) override { titles.push_back(title); }
    void OnPageClick(const std::string& elementId) override { clicks.push_back(elementId); }
    void OnDocumentComplete() override { ++completedDocuments; }
    void OnBeforeNavigate() override { ++startedNavigations; }

    ScratchFolder folder;
    std::string programFolder;
    RealDesktop desktop;
    std::vector<std::string> titles;
    std::vector<std::string> clicks;
    int completedDocuments = 0;
    int startedNavigations = 0;
};

// The updater dialog on the real window and web page, over the suite of DialogFixture with
// the page bundle installed beside the updater.
class DesktopDialogFixture : public DialogFixture {
protected:
    DesktopDialogFixture();

    platform::DesktopHosts Hosts() override;
    GtkWindow* Window() const { return desktop_->window->Window(); }
    WebKitWebView* View() const { return desktop_->page->View(); }
    platform::GtkWindowHost& WindowHost() { return *desktop_->window; }

private:
    std::unique_ptr<RealDesktop> desktop_;
};

}  // namespace vesker::test
