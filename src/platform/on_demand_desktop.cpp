/*
 * Stands in for a window and page, making the real desktop hosts only when Show needs them and
 * releasing them a while after Hide. Until a desktop exists, a follower page takes navigations and
 * scripts. The last URI and the latest script of each named page part are kept, so a newly made
 * page is brought back to the same state. Events from the real hosts and from the follower pass
 * through to the sinks, except the title that the rebuilt page's reload produces. Hide starts a
 * timer that releases the desktop and then a second timer that trims the working set.
 */
#include "platform/on_demand_desktop.h"

#include <algorithm>

#include "platform/trace.h"
#include "platform/working_set.h"

namespace vesker::platform {

namespace {

constexpr unsigned kTrimAfterReleaseMs = 5000;

}  // namespace

OnDemandDesktop::OnDemandDesktop(DesktopMaker makeDesktop, std::chrono::milliseconds releaseAfter)
    : makeDesktop_(std::move(makeDesktop)), releaseAfter_(releaseAfter) {
    // The follower reports to this object, so its load events and titles reach the page sink while
    // no desktop exists.
    follower_.SetEventSink(static_cast<PageEvents*>(this));
}

OnDemandDesktop::~OnDemandDesktop() {
    // The timer is stopped first, since its callbacks use this object.
    StopHiddenTimer();
    ReleaseDesktop();
}

void OnDemandDesktop::SetTitle(const std::string& title) {
    title_ = title;
    // The title is also kept in title_ for a desktop made later.
    if (HasDesktop()) desktop_.window->SetTitle(title);
}

void OnDemandDesktop::Show() {
    // After Close, the window is never made again.
    if (closed_) return;
    StopHiddenTimer();
    if (!HasDesktop() && !MakeDesktop()) return;
    desktop_.window->Show();
}

void OnDemandDesktop::Hide() {
    if (!HasDesktop()) return;
    desktop_.window->Hide();
    StopHiddenTimer();
    // A repeating timer used once: each callback stops itself first, and a second Hide restarts
    // the wait.
    hiddenTimer_ = AddRepeatingTimer(static_cast<unsigned>(releaseAfter_.count()), [this] {
        // Stopping clears hiddenTimer_ before it is reused for the trim timer below.
        StopHiddenTimer();
        ReleaseDesktop();
        // The toolkit and the engine stay loaded, but their code need not stay in memory. The
        // engine winds down for a while after its page has gone; the trim waits for that.
        hiddenTimer_ = AddRepeatingTimer(kTrimAfterReleaseMs, [this] {
            StopHiddenTimer();
            TrimWorkingSet();
        });
    });
}

void OnDemandDesktop::Minimise() {
    if (HasDesktop()) desktop_.window->Minimise();
}

void OnDemandDesktop::Close() {
    closed_ = true;
    StopHiddenTimer();
    if (HasDesktop()) desktop_.window->Close();
}

void OnDemandDesktop::Navigate(const std::string& uri) {
    uri_ = uri;
    // A fresh navigation has no rebuilt page whose title needs hiding.
    reloadedRoute_.reset();
    if (HasDesktop()) {
        desktop_.page->Navigate(uri);
    } else {
        follower_.Navigate(uri);
    }
}

bool OnDemandDesktop::RunScript(const std::string& script) {
    return HasDesktop() ? desktop_.page->RunScript(script) : follower_.RunScript(script);
}

bool OnDemandDesktop::SetPagePart(const std::string& part, const std::string& script) {
    // One entry per part: the old script is dropped and the new one goes to the end, so a replay
    // follows the order of the last updates.
    std::erase_if(parts_, [&part](const auto& kept) { return kept.first == part; });
    parts_.emplace_back(part, script);
    return RunScript(script);
}

bool OnDemandDesktop::MakeDesktop() {
    // After one failure, makeDesktop_ is never called again.
    if (desktopUnavailable_) return false;
    std::optional<DesktopHosts> made = makeDesktop_();
    if (!made || made->window == nullptr || made->page == nullptr) {
        desktopUnavailable_ = true;
        Trace("#Dudu#no window can be shown; the updater goes on without one");
        return false;
    }
    desktop_ = std::move(*made);
    // The casts choose which base of this object each host receives as its sink.
    desktop_.window->SetEventSink(static_cast<WindowEvents*>(this));
    desktop_.page->SetEventSink(static_cast<PageEvents*>(this));
    if (!title_.empty()) desktop_.window->SetTitle(title_);
    ShowStateOnNewPage();
    return true;
}

void OnDemandDesktop::ShowStateOnNewPage() {
    if (uri_.empty()) return;
    // The rebuilt page reports its route as the title, which the sink has seen already; it is
    // remembered so OnTitleChange can drop that repeat.
    reloadedRoute_ = RouteOfUri(uri_);
    desktop_.page->Navigate(uri_);
    // Scripts sent before the page has loaded wait for it, in this order.
    for (const auto& [part, script] : parts_) desktop_.page->RunScript(script);
}

void OnDemandDesktop::ReleaseDesktop() {
    if (!HasDesktop()) return;
    // The sinks are detached first, so nothing the closing hosts report reaches this object.
    desktop_.page->SetEventSink(static_cast<PageEvents*>(nullptr));
    desktop_.window->SetEventSink(static_cast<WindowEvents*>(nullptr));
    reloadedRoute_.reset();
    // The page goes first, so its engine's processes end with it; then the window.
    desktop_.page.reset();
    desktop_.window->Close();
    desktop_.window.reset();
}

void OnDemandDesktop::StopHiddenTimer() {
    // RemoveTimer rejects 0, so calling this without a running timer does no harm.
    RemoveTimer(hiddenTimer_);
    hiddenTimer_ = 0;
}

void OnDemandDesktop::OnCloseButton() {
    if (windowSink_ != nullptr) windowSink_->OnCloseButton();
}

void OnDemandDesktop::OnMinimiseButton() {
    if (windowSink_ != nullptr) windowSink_->OnMinimiseButton();
}

void OnDemandDesktop::OnWindowClose() {
    if (windowSink_ != nullptr) windowSink_->OnWindowClose();
}

void OnDemandDesktop::OnTitleChange(const std::string& title) {
    // Only the first title equal to the reloaded route is swallowed: after a rebuild from
    // "home.html#/newver", one "newver" title is dropped.
    if (reloadedRoute_ && title == *reloadedRoute_) {
        reloadedRoute_.reset();
        return;
    }
    if (pageSink_ != nullptr) pageSink_->OnTitleChange(title);
}

void OnDemandDesktop::OnPageClick(const std::string& elementId) {
    if (pageSink_ != nullptr) pageSink_->OnPageClick(elementId);
}

void OnDemandDesktop::OnDocumentComplete() {
    if (pageSink_ != nullptr) pageSink_->OnDocumentComplete();
}

void OnDemandDesktop::OnBeforeNavigate() {
    if (pageSink_ != nullptr) pageSink_->OnBeforeNavigate();
}

}  // namespace vesker::platform
