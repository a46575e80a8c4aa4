#include <string>
#include <vector>

#include "gui/desktop_fixture.h"
#include "gui/page_probe.h"
#include "platform/main_loop.h"
#include "platform/window_layout.h"

namespace vesker::test {
namespace {

using platform::IterateMainLoopUntil;

class UpdaterWindowTest : public DesktopDialogFixture {
protected:
    // No check of its own: the window shows only what the test asks for.
    void StartWithoutCheck(const std::vector<std::string>& arguments) {
        WriteLocalProfile("<autoset>3</autoset>");
        Start(arguments);
    }

    void ShowWindow() {
        dialog->ShowAndRaise(SW_SHOW);
        ASSERT_TRUE(IterateMainLoopUntil([&] { return IsMapped(Window()); }, 15000));
    }
};

TEST_F(UpdaterWindowTest, BackgroundStartMapsNoWindowAndMakesNoPage) {
    StartWithoutCheck({});
    IterateMainLoopUntil([] { return false; }, 500);
    EXPECT_FALSE(IsMapped(Window()));
    EXPECT_EQ(View(), nullptr);
    EXPECT_STREQ(gtk_window_get_title(Window()), "Vesker Upgrade");
}

TEST_F(UpdaterWindowTest, ForegroundStartShowsTheLoadingPageAtOnce) {
    StartWithoutCheck({"show"});
    ASSERT_NE(View(), nullptr);
    ASSERT_TRUE(WaitForPageTitle(View(), "loading"));
    ASSERT_TRUE(IterateMainLoopUntil([&] { return IsMapped(Window()); }, 15000)) << "the loading page shows the window";

    EXPECT_FALSE(gtk_window_get_decorated(Window()));
    EXPECT_FALSE(gtk_window_get_resizable(Window()));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(Window()));
    EXPECT_EQ(gdk_window_get_width(surface), platform::kWindowWidth);
    EXPECT_EQ(gdk_window_get_height(surface), platform::kWindowHeight);
    int pageX = -1;
    int pageY = -1;
    gtk_widget_translate_coordinates(GTK_WIDGET(View()), GTK_WIDGET(Window()), 0, 0, &pageX, &pageY);
    const std::vector<int> pagePlace{pageX, pageY, gtk_widget_get_allocated_width(GTK_WIDGET(View())),
                                     gtk_widget_get_allocated_height(GTK_WIDGET(View()))};
    EXPECT_EQ(pagePlace, std::vector<int>({0, 33, 600, 368}));
    SaveWindowPicture(Window(), "loading");
}

struct CloseCase {
    const char* name;
    std::vector<std::string> arguments;
    bool ends;
};

class CloseButtonTest : public UpdaterWindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseButtonTest, EndsAForegroundRunAndOnlyHidesABackgroundOne) {
    StartWithoutCheck(GetParam().arguments);
    ShowWindow();
    const auto& close = platform::kCloseButtonPlace;
    ClickWindowAt(Window(), close.x + close.width / 2, close.y + close.height / 2);

    ASSERT_TRUE(IterateMainLoopUntil([&] { return dialog->HasEnded() || !IsMapped(Window()); }, 15000));
    EXPECT_EQ(dialog->HasEnded(), GetParam().ends);
    if (!GetParam().ends) {
        EXPECT_EQ(CurrentDialog(), dialog.get()) << "the background updater keeps serving";
        ShowWindow();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CloseButtonTest,
                         ::testing::Values(CloseCase{"foreground", {"show"}, true}, CloseCase{"background", {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class WindowManagerCloseTest : public UpdaterWindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(WindowManagerCloseTest, EndsTheUpdaterInEitherMode) {
    StartWithoutCheck(GetParam().arguments);
    ShowWindow();
    gtk_window_close(Window());
    EXPECT_TRUE(IterateMainLoopUntil([&] { return dialog->HasEnded(); }, 15000));
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowManagerCloseTest,
                         ::testing::Values(CloseCase{"foreground", {"show"}, true}, CloseCase{"background", {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesker::test
