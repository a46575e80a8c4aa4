/*
 * GUI tests of the updater window, built on DesktopDialogFixture. Each test writes a local
 * profile, starts the updater in the foreground ("show") or in the background (no arguments), then
 * spins the main loop until a condition about mapping, the page title, geometry or a popup holds.
 * Clicks come from ClickWindowAt, so they pass through the toolkit as a user's would. Closing is
 * tried both with the strip's close button and with a close request as the window manager sends
 * it. Parameter tables pair each start mode with whether the updater is expected to end.
 */
#include <string>
#include <vector>

#include "gui/desktop_fixture.h"
#include "gui/page_probe.h"
#include "platform/desktop/window_layout.h"
#include "platform/main_loop.h"

namespace vesker::test {
namespace {

using platform::IterateMainLoopUntil;

class UpdaterWindowTest : public DesktopDialogFixture {
protected:
    // No check of its own: the window shows only what the test asks for.
    void StartWithoutCheck(const std::vector<std::string>& arguments) {
        // Written before Start, so the profile is in place when the updater starts.
        WriteLocalProfile("<autoset>3</autoset>");
        Start(arguments);
    }

    void ShowWindow() {
        dialog->ShowAndRaise(SW_SHOW);
        // An ASSERT inside a void helper only returns from the helper; the calling test carries on
        // after a failure here.
        ASSERT_TRUE(IterateMainLoopUntil([&] { return IsMapped(Window()); }, 15000));
    }
};

TEST_F(UpdaterWindowTest, BackgroundStartMapsNoWindowAndMakesNoPage) {
    StartWithoutCheck({});
    // Half a second of main loop gives a background start time to map a window if it were going
    // to.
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
    // The view's top-left in window coordinates; the vector then compares place and size at once,
    // so 0,33 puts the page right under the 33 rows above it, at 600 by 368.
    gtk_widget_translate_coordinates(GTK_WIDGET(View()), GTK_WIDGET(Window()), 0, 0, &pageX, &pageY);
    const std::vector<int> pagePlace{pageX, pageY, gtk_widget_get_allocated_width(GTK_WIDGET(View())),
                                     gtk_widget_get_allocated_height(GTK_WIDGET(View()))};
    EXPECT_EQ(pagePlace, std::vector<int>({0, 33, 600, 368}));
    SaveWindowPicture(Window(), "loading");
}

// The first mapped toplevel that `matches`, or null.
template <typename Match>
GtkWidget* FindShownToplevel(Match matches) {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    // The loop stops at the first match; the list holds the windows without references of its own,
    // so only the list itself is freed.
    for (GList* item = toplevels; item != nullptr && found == nullptr; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (gtk_widget_get_mapped(window) && matches(window)) found = window;
    }
    g_list_free(toplevels);
    return found;
}

bool HoldsLabel(GtkWidget* widget, const std::string& text) {
    // A substring match, so a label whose text merely contains `text` also counts.
    if (GTK_IS_LABEL(widget) && std::string(gtk_label_get_text(GTK_LABEL(widget))).find(text) != std::string::npos) {
        return true;
    }
    if (!GTK_IS_CONTAINER(widget)) return false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    bool found = false;
    // Depth-first through the containers, stopping at the first child whose subtree holds the
    // text.
    for (GList* item = children; item != nullptr && !found; item = item->next)
        found = HoldsLabel(GTK_WIDGET(item->data), text);
    g_list_free(children);
    return found;
}

TEST_F(UpdaterWindowTest, ARightClickOnTheStripOffersTheAboutBox) {
    StartWithoutCheck({});
    ShowWindow();
    // Button 3 at y=15, which lies in the rows above the page's top at y=33.
    ClickWindowAt(Window(), 200, 15, 3);
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(IterateMainLoopUntil(
        [&] {
            GtkWidget* popup =
                FindShownToplevel([](GtkWidget* window) { return GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(window))); });
            if (popup != nullptr) menu = gtk_bin_get_child(GTK_BIN(popup));
            return menu != nullptr;
        },
        15000));
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    // Exactly one item is expected in the menu.
    ASSERT_EQ(g_list_length(items), 1u);
    GtkWidget* about = GTK_WIDGET(items->data);
    g_list_free(items);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(about)), "_About Vesker Upgrade...");
    // TRUE makes the menu shell deactivate as well after activating the item.
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), about, TRUE);

    GtkWidget* box = nullptr;
    ASSERT_TRUE(IterateMainLoopUntil(
        [&] {
            box = FindShownToplevel([](GtkWidget* window) { return GTK_IS_DIALOG(window); });
            return box != nullptr;
        },
        15000));
    EXPECT_TRUE(HoldsLabel(box, "Vesker Upgrade"));
    EXPECT_TRUE(HoldsLabel(box, "Version 1.0"));
    ASSERT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK), nullptr);
    // Answering OK as its button would; the wait below then lasts until no dialog toplevel is
    // mapped.
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    EXPECT_TRUE(IterateMainLoopUntil(
        [] { return FindShownToplevel([](GtkWidget* w) { return GTK_IS_DIALOG(w); }) == nullptr; }, 15000));
    EXPECT_FALSE(dialog->HasEnded()) << "the About box leaves the updater as it was";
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
    // The centre of the close button's rectangle; a place at x=560 with width 30, for example, is
    // clicked at x=575.
    ClickWindowAt(Window(), close.x + close.width / 2, close.y + close.height / 2);

    // Either outcome ends the wait, so the check after it tells which one happened.
    ASSERT_TRUE(IterateMainLoopUntil([&] { return dialog->HasEnded() || !IsMapped(Window()); }, 15000));
    EXPECT_EQ(dialog->HasEnded(), GetParam().ends);
    if (!GetParam().ends) {
        EXPECT_FALSE(dialog->HasEnded()) << "the background updater keeps serving";
        // Showing the window again must map it, proving the close only hid it.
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
    // gtk_window_close acts as if the window manager's close button were pressed, sending a delete
    // event to the window.
    gtk_window_close(Window());
    // Unlike the strip's button, this close is expected to end the updater in the background mode
    // too.
    EXPECT_TRUE(IterateMainLoopUntil([&] { return dialog->HasEnded(); }, 15000));
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowManagerCloseTest,
                         ::testing::Values(CloseCase{"foreground", {"show"}, true}, CloseCase{"background", {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesker::test
