/*
 * Tests the WebKit page host on its own, over the installed page bundle, with the fixture as event
 * sink. It covers scripts sent before any page exists, route titles, click reports, and the page
 * scripts that show progress, information, offer details and the update mode. Open navigates and
 * waits for the matching title, so each step starts from a page that has reported itself. Page
 * state is read back by evaluating JavaScript in the view, and some tests show the window to click
 * with a real pointer or save a picture of it.
 */
#include <string>
#include <utility>
#include <vector>

#include "gui/desktop_fixture.h"
#include "gui/page_probe.h"
#include "platform/main_loop.h"
#include "util/text_codec.h"
#include "web/page_scripts.h"

namespace vesker::test {
namespace {

using platform::IterateMainLoopUntil;

class PageHostTest : public PageHostFixture {
protected:
    // Navigates and waits until the page reported `route` as its title.
    void Open(const std::string& route) {
        // Counting from the size before navigating makes a repeat of the same route count too,
        // because the new title is found by position and not just by value.
        const size_t before = titles.size();
        desktop.page->Navigate(PageUri(route));
        ASSERT_TRUE(IterateMainLoopUntil([&] { return titles.size() > before && titles.back() == route; }, 15000))
            << "no title for " << route;
    }

    std::string InPage(const std::string& script) { return EvaluateInPage(desktop.page->View(), script); }

    // Scripts built as wide strings are converted to UTF-8 first; a refused script fails the test.
    void RunPageScript(const std::wstring& script) { ASSERT_TRUE(desktop.page->RunScript(WideToUtf8(script))); }
};

TEST_F(PageHostTest, ScriptsSentBeforeTheFirstPageRunOnItInTheOrderSent) {
    // There is no view before the first navigation, so the scripts below are kept instead of run.
    EXPECT_EQ(desktop.page->View(), nullptr);
    // The first script finds the page's own functions in place.
    EXPECT_TRUE(desktop.page->RunScript("document.documentElement.dataset.order = typeof window.setdftype"));
    EXPECT_TRUE(desktop.page->RunScript("document.documentElement.dataset.order += ',second'"));

    Open("loading");
    ASSERT_NE(desktop.page->View(), nullptr);
    EXPECT_TRUE(IterateMainLoopUntil(
        [&] { return InPage("document.documentElement.dataset.order") == "function,second"; }, 15000))
        << InPage("document.documentElement.dataset.order");

    // Once the page is there, a script runs at once.
    EXPECT_TRUE(desktop.page->RunScript("document.title = 'probe'"));
    EXPECT_TRUE(IterateMainLoopUntil([&] { return titles.back() == "probe"; }, 15000));
    EXPECT_EQ(titles, (std::vector<std::string>{"loading", "probe"}));
}

TEST_F(PageHostTest, ScriptsKeptForTheFirstPageAreBounded) {
    const std::string count = "window.kept = (window.kept || 0) + 1";
    // Fills the store up to exactly kKeptScriptLimit scripts, each of which must be accepted.
    for (size_t i = 0; i < platform::WebKitPageHost::kKeptScriptLimit; ++i) ASSERT_TRUE(desktop.page->RunScript(count));
    EXPECT_FALSE(desktop.page->RunScript("window.kept = 1000")) << "one too many is dropped";

    Open("loading");
    // Scripts run in the order sent: once this one has, every kept one has too.
    ASSERT_TRUE(desktop.page->RunScript("document.title = 'after'"));
    ASSERT_TRUE(IterateMainLoopUntil([&] { return titles.back() == "after"; }, 15000));
    // Every kept script ran once, so the count equals the limit, and the refused one never reset
    // it to 1000.
    EXPECT_EQ(InPage("String(window.kept)"), std::to_string(platform::WebKitPageHost::kKeptScriptLimit));
}

TEST_F(PageHostTest, KeptScriptsRunOnThePageThatReplacedTheFirstWhileItLoaded) {
    ASSERT_TRUE(desktop.page->RunScript("document.documentElement.dataset.kept = 'yes'"));
    desktop.page->Navigate(PageUri("loading"));
    // Waits only until the first navigation has started, then replaces it with newver before it
    // can finish.
    ASSERT_TRUE(IterateMainLoopUntil([&] { return startedNavigations > 0; }, 15000));
    Open("newver");
    EXPECT_TRUE(IterateMainLoopUntil([&] { return InPage("document.documentElement.dataset.kept") == "yes"; }, 15000))
        << InPage("document.documentElement.dataset.kept");
}

TEST_F(PageHostTest, EachNavigationReportsItsRouteOnceAlsoWhenTheRouteIsShowing) {
    Open("loading");
    Open("loading");
    Open("newver");
    Open("newver");
    Open("info");
    EXPECT_EQ(titles, (std::vector<std::string>{"loading", "loading", "newver", "newver", "info"}));
    EXPECT_EQ(completedDocuments, 1) << "routes change within the one document";
}

TEST_F(PageHostTest, ClicksReportTheInnermostElementOnce) {
    Open("newver");
    InPage("document.getElementById('newver_btn_update').click()");
    InPage("document.querySelector('[data-route=newver] h1').click()");
    // A child inside a listed element is what the pointer hits: its (empty) id is reported.
    InPage("var child = document.createElement('b'); child.textContent = 'now';"
           "document.getElementById('newver_link_ignore').appendChild(child); child.click()");
    InPage("document.getElementById('newver_link_detail').click()");
    // Each click gives exactly one report, so four clicks are awaited.
    ASSERT_TRUE(IterateMainLoopUntil([&] { return clicks.size() >= 4; }, 15000));
    EXPECT_EQ(clicks, (std::vector<std::string>{"newver_btn_update", "", "", "newver_link_detail"}));
}

TEST_F(PageHostTest, APointerClickInTheWindowReachesTheSink) {
    desktop.window->Show();
    // A pointer click needs the window mapped first.
    ASSERT_TRUE(IterateMainLoopUntil([&] { return IsMapped(desktop.window->Window()); }, 15000));
    Open("newver");
    SaveWindowPicture(desktop.window->Window(), "newver");

    ASSERT_TRUE(ClickPageElement(desktop.window->Window(), desktop.page->View(), "#newver_btn_update"));
    ASSERT_TRUE(IterateMainLoopUntil([&] { return !clicks.empty(); }, 15000));
    EXPECT_EQ(clicks, std::vector<std::string>{"newver_btn_update"});
}

TEST_F(PageHostTest, TheProgressBarsFollowTheStages) {
    desktop.window->Show();
    Open("download");
    // `stage` is what the script is given; `bar` selects the #stage_<bar> element whose value and
    // fill width are checked.
    struct Step {
        const wchar_t* stage;
        int percent;
        const char* bar;
        const char* expected;
    };
    const Step steps[] = {
        {L"download", 40, "download", "40"},
        {L"download", 100, "download", "100"},
        {L"unpress", 30, "unpress", "30"},
        {L"install", 100, "install", "100"},
    };
    for (const Step& step : steps) {
        // There is no wait between script and check: the evaluation is expected to see the
        // script's effect.
        RunPageScript(ProgressScript(step.stage, step.percent));
        const std::string bar = std::string("#stage_") + step.bar + " .bar";
        EXPECT_EQ(InPage("document.querySelector('" + bar + "').getAttribute('aria-valuenow')"), step.expected);
        EXPECT_EQ(InPage("document.querySelector('" + bar + "-fill').style.width"), std::string(step.expected) + "%");
    }
    SaveWindowPicture(desktop.window->Window(), "download");
}

// Texts from the server or a failure go into the page as text: quotes, backslashes, line
// ends and markup are shown as they are, and nothing in them runs.
const char* const kHostileTexts[] = {
    "It's \"quoted\" and C:\\path\\",
    "'); window.injected = 1; ('",
    "\"}); window.injected = 1; ({\"",
    "</script><img src=x onerror=\"window.injected=1\">",
    "two\nlines \\' end",
};

TEST_F(PageHostTest, InformationTextsAreShownAsTheyAre) {
    desktop.window->Show();
    Open("info");
    for (const char* text : kHostileTexts) {
        RunPageScript(ShowInfoScript(Utf8ToWide(text)));
        // Each text must come back unchanged from textContent, which fails if a quote ends the
        // script's string or markup is parsed.
        EXPECT_EQ(InPage("document.getElementById('info_text').textContent"), text);
    }
    // No text ran as code.
    EXPECT_EQ(InPage("typeof window.injected"), "undefined");

    RunPageScript(ShowInfoScript(L"post"));
    SaveWindowPicture(desktop.window->Window(), "info");
}

// Each failure reason the updater sends has its own heading and look; any other text is an
// error shown under the general heading.
TEST_F(PageHostTest, EachReasonShowsItsOwnNotice) {
    struct Reason {
        const wchar_t* reason;
        const char* kind;
        const char* heading;
    };
    const Reason reasons[] = {
        {L"noVersion", "ok", "You’re up to date"},
        {L"post", "error", "No connection"},
        {L"download", "error", "Download failed"},
        {L"nodisk", "error", "Not enough disk space"},
        {L"unpack", "error", "Unpacking failed"},
        {L"install", "error", "Installation failed"},
        {L"signature", "error", "Update not verified"},
        {L"policy", "neutral", "Updates are managed by your administrator"},
        {L"disk on fire", "error", "Something went wrong"},
    };
    desktop.window->Show();
    Open("info");
    for (const Reason& row : reasons) {
        const std::string reason = WideToUtf8(row.reason);
        RunPageScript(ShowInfoScript(row.reason));
        EXPECT_EQ(InPage("document.getElementById('info_card').dataset.kind"), row.kind) << reason;
        EXPECT_EQ(InPage("document.getElementById('info_heading').textContent"), row.heading) << reason;
        const std::string text = InPage("document.getElementById('info_text').textContent");
        // Only the general heading shows the reason itself as the text; known reasons show a text
        // other than their own code.
        const bool general = std::string(row.heading) == "Something went wrong";
        EXPECT_EQ(text == reason, general) << reason << " shows: " << text;
    }
    RunPageScript(ShowInfoScript(L"install"));
    SaveWindowPicture(desktop.window->Window(), "info-install");
}

TEST_F(PageHostTest, OfferDetailsAreShownAsTheyAre) {
    desktop.window->Show();
    Open("detail");
    for (const char* text : kHostileTexts) {
        // Both text arguments carry the hostile text while the middle one stays fixed.
        RunPageScript(ChangeVerTextScript(Utf8ToWide(text), L"12", Utf8ToWide(text)));
        EXPECT_EQ(InPage("document.getElementById('detail_version').textContent"), text);
        EXPECT_EQ(InPage("document.getElementById('detail_description').textContent"), text);
    }
    EXPECT_EQ(InPage("typeof window.injected"), "undefined");

    RunPageScript(ChangeVerTextScript(L"3.2.0.0", L"42", L"Faster device sync.\nNew backup screen."));
    SaveWindowPicture(desktop.window->Window(), "detail");
}

// The mode in force marks its choice alone, as a click on it does; a mode the updater does
// not know counts as "2".
TEST_F(PageHostTest, TheModeInForceMarksItsChoice) {
    // Modes outside 0 to 3, among them empty, padded and a name like toString that every object
    // answers, all fall back to radio_notifyme.
    const std::pair<const wchar_t*, const char*> modes[] = {
        {L"0", "radio_auto"},      {L"1", "radio_autodownload"}, {L"2", "radio_notifyme"},
        {L"3", "radio_manual"},    {L"", "radio_notifyme"},      {L"7", "radio_notifyme"},
        {L" 3", "radio_notifyme"}, {L"toString", "radio_notifyme"},
    };
    Open("setting");
    const std::string marked =
        "Array.from(document.querySelectorAll('.choice')).map(function (c) {"
        " return c.id + ':' + c.classList.contains('selected') + ':' + c.getAttribute('aria-checked'); }).join(' ')";
    // The click gives the reference marks that mode 0 must reproduce at the end.
    InPage("document.getElementById('radio_auto').click()");
    const std::string afterClick = InPage(marked);
    ASSERT_NE(afterClick.find("radio_auto:true:true"), std::string::npos) << afterClick;
    for (const auto& [mode, choice] : modes) {
        RunPageScript(UpdateModeScript(mode));
        std::string expected;
        // Builds the expected marks: the matching choice true in both class and aria-checked,
        // every other choice false in both.
        for (const char* id : {"radio_auto", "radio_autodownload", "radio_notifyme", "radio_manual"}) {
            const char* selected = std::string(id) == choice ? "true" : "false";
            expected += (expected.empty() ? "" : " ") + std::string(id) + ":" + selected + ":" + selected;
        }
        EXPECT_EQ(InPage(marked), expected) << WideToUtf8(mode);
    }
    RunPageScript(UpdateModeScript(L"0"));
    EXPECT_EQ(InPage(marked), afterClick) << "the same marks as a click on the choice";
}

TEST_F(PageHostTest, TheSettingsPageIsReachedFromTheOffer) {
    desktop.window->Show();
    Open("newver");
    InPage("document.querySelector('a[href=\"#/setting\"]').click()");
    ASSERT_TRUE(IterateMainLoopUntil([&] { return titles.back() == "setting"; }, 15000));
    InPage("document.getElementById('radio_autodownload').click()");
    // The click is reported under the choice's id.
    ASSERT_TRUE(IterateMainLoopUntil([&] { return !clicks.empty() && clicks.back() == "radio_autodownload"; }, 15000));
    SaveWindowPicture(desktop.window->Window(), "setting");
}

}  // namespace
}  // namespace vesker::test
