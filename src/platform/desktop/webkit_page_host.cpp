/*
 * Hosts the updater's pages in a web view that is made lazily at the first navigation, with its
 * own content manager and ephemeral engine context. A script injected in a separate world posts
 * the id of each clicked element. That message, title changes, and the start and finish of loads
 * become events posted to the main loop, where the sink current at that moment receives them.
 * Scripts sent before the first document finishes are queued and run once it does; later scripts
 * run at once. A policy handler lets the view follow only navigations to file: addresses and
 * refuses every new-window request.
 */
#include "platform/desktop/webkit_page_host.h"

#include <utility>

#include "platform/main_loop.h"
#include "platform/trace.h"

namespace vesker::platform {

namespace {

// The updater's own script world: the page's scripts can neither see nor forge its clicks.
constexpr const char* kUpdaterWorld = "vesker-updater";
// Must match both the detail of the signal connected below and the handler name the reporter
// script posts to.
constexpr const char* kClickHandler = "pageClick";

// Reports the id of the innermost element of every click in the document, once per click.
constexpr const char* kClickReporter = R"js(
document.addEventListener('click', function (event) {
    var target = event.target;
    var id = target && typeof target.id === 'string' ? target.id : '';
    window.webkit.messageHandlers.pageClick.postMessage(id);
}, true);
)js";

// Turns a null C string from the engine into an empty string.
std::string Text(const char* text) { return text != nullptr ? text : std::string(); }

// The document's path and fragment, decoded, so two spellings of one address compare equal.
std::string DocumentAndFragment(const std::string& uri) {
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    // An address GLib cannot parse is compared exactly as written.
    if (parsed == nullptr) return uri;
    std::string key = Text(g_uri_get_scheme(parsed)) + ":" + Text(g_uri_get_path(parsed)) + "#" +
                      Text(g_uri_get_fragment(parsed));
    g_uri_unref(parsed);
    return key;
}

}  // namespace

WebKitPageHost::WebKitPageHost(ViewPlacer placeView) : placeView_(std::move(placeView)) {}

WebKitPageHost::~WebKitPageHost() {
    // Without a view, CreateView never ran and none of the engine objects exist.
    if (view_ == nullptr) return;
    // Handlers go first, so nothing emitted while the objects are released calls into this host.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(contentManager_, this);
    g_object_unref(contentManager_);
    g_object_unref(view_);
    // The engine's processes belong to this context and end with it.
    g_object_unref(webContext_);
}

void WebKitPageHost::CreateView() {
    // The content manager is made first because the view takes it as a construct property.
    contentManager_ = webkit_user_content_manager_new();
    g_signal_connect(contentManager_, "script-message-received::pageClick", G_CALLBACK(OnClickMessage), this);
    // Registered in the updater's world, so only scripts in that world, such as the reporter
    // below, can post to this handler.
    webkit_user_content_manager_register_script_message_handler_in_world(contentManager_, kClickHandler, kUpdaterWorld);
    WebKitUserScript* clickReporter = webkit_user_script_new_for_world(
        kClickReporter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        kUpdaterWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(contentManager_, clickReporter);
    // The manager keeps its own reference to the script.
    webkit_user_script_unref(clickReporter);

    // A context of the view's own: when the host goes, the engine's processes go with it.
    webContext_ = webkit_web_context_new_ephemeral();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext_, "user-content-manager",
                                         contentManager_, nullptr));
    // Sinks the floating reference, so the host owns a reference that the window's container does
    // not share.
    g_object_ref_sink(view_);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // Small local pages: software drawing works on every display, virtual ones included.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitleNotify), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    // The pages are the updater's screens, not documents: no Back, Reload or Inspect menu.
    g_signal_connect(view_, "context-menu", G_CALLBACK(+[] { return TRUE; }), nullptr);
    // The placer is called once, as soon as the view exists and before the first load starts.
    if (placeView_) placeView_(GTK_WIDGET(view_));
}

void WebKitPageHost::Navigate(const std::string& uri) {
    if (view_ == nullptr) CreateView();
    // This is checked before loading, because once the load starts the view reports that it is
    // loading and the check fails.
    const bool showsAlready = ShowsAlready(uri);
    webkit_web_view_load_uri(view_, uri.c_str());
    // An unchanged title raises no notify::title, so the title is posted here instead.
    if (showsAlready) PostTitle(Text(webkit_web_view_get_title(view_)));
}

bool WebKitPageHost::ShowsAlready(const std::string& uri) const {
    const char* current = webkit_web_view_get_uri(view_);
    if (current == nullptr || webkit_web_view_is_loading(view_)) return false;
    return DocumentAndFragment(current) == DocumentAndFragment(uri);
}

bool WebKitPageHost::RunScript(const std::string& script) {
    // With 64 scripts already waiting, the 65th is dropped and false is returned; once the first
    // document has loaded there is no limit.
    if (!firstDocumentLoaded_ && keptScripts_.size() >= kKeptScriptLimit) {
        Trace("#Dudu#script dropped, too many wait for the first page: " + script);
        return false;
    }
    if (firstDocumentLoaded_) {
        // After the first load, scripts run at once against whatever page is showing.
        Evaluate(script);
    } else {
        keptScripts_.push_back(script);
    }
    return true;
}

void WebKitPageHost::Evaluate(const std::string& script) {
    // No callback is passed, so results and script errors are not reported.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void WebKitPageHost::OnLoadFinished() {
    // A load that a newer navigation interrupted also finishes; the page is the newer one's.
    if (firstDocumentLoaded_ || webkit_web_view_is_loading(view_)) return;
    firstDocumentLoaded_ = true;
    // exchange empties the queue before the scripts run, and they run in the order they were sent.
    for (const std::string& script : std::exchange(keptScripts_, {})) Evaluate(script);
}

void WebKitPageHost::PostTitle(const std::string& title) {
    // Empty titles are never reported.
    if (title.empty()) return;
    PostEvent([title](PageEvents& sink) {
        Trace("#Dudu#title " + title);
        sink.OnTitleChange(title);
    });
}

void WebKitPageHost::PostEvent(std::function<void(PageEvents&)> event) {
    tasks_.Post([this, event = std::move(event)] {
        // The sink is read when the task runs, not when it is posted, so a sink cleared in between
        // receives nothing.
        if (sink_ != nullptr) event(*sink_);
    });
}

void WebKitPageHost::OnTitleNotify(WebKitWebView* view, GParamSpec*, gpointer host) {
    static_cast<WebKitPageHost*>(host)->PostTitle(Text(webkit_web_view_get_title(view)));
}

void WebKitPageHost::OnLoadChanged(WebKitWebView*, WebKitLoadEvent loadEvent, gpointer host) {
    auto* self = static_cast<WebKitPageHost*>(host);
    if (loadEvent == WEBKIT_LOAD_STARTED) {
        // Only start and finish are reported; the redirect and committed stages pass silently.
        self->PostEvent([](PageEvents& sink) { sink.OnBeforeNavigate(); });
    } else if (loadEvent == WEBKIT_LOAD_FINISHED) {
        // Queued scripts are sent before the completion event is posted.
        self->OnLoadFinished();
        self->PostEvent([](PageEvents& sink) { sink.OnDocumentComplete(); });
    }
}

void WebKitPageHost::OnClickMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer host) {
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    // Non-string messages are ignored; an element without an id arrives as an empty string.
    if (!jsc_value_is_string(value)) return;
    char* id = jsc_value_to_string(value);
    std::string elementId = Text(id);
    g_free(id);
    static_cast<WebKitPageHost*>(host)->PostEvent(
        [elementId = std::move(elementId)](PageEvents& sink) { sink.OnPageClick(elementId); });
}

gboolean WebKitPageHost::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer) {
    const bool navigation = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
    // Other decisions, such as responses, are left to the engine's default.
    if (!navigation && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool local = uri != nullptr && g_str_has_prefix(uri, "file:");
    // Only a file: address reached by ordinary navigation goes through; a file: page asked for in
    // a new window, and any other scheme, are refused.
    if (local && navigation) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace vesker::platform
