// The 3-D Secure road in the real web engine: the redirect page, the issuer's password page and the
// gateway's last page, from the page coming on screen to the payment's outcome, through the framework's
// 3-D Secure page beside a bare engine program loading the same three pages in the same run. Run through
// bench/three-d-secure-vs-webkit.sh, which starts the sandbox gateway (and a display when none is set).
//
// Environment: OBRIX_GATEWAY_SERVICE_HOST, OBRIX_GATEWAY_WEB_HOST and OBRIX_CA_FILE (the framework's settings).
#include <benchmark/benchmark.h>

#include <openssl/hmac.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <curl/curl.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <obrix/Controllers/PaymentModalViewDelegate.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Window.h>
#include <obrix/Util/Settings.h>

#include "Controllers/OTPViewController.h"
#include "Model/Service/ACSData.h"
#include "Platform/Web/WebsiteDataStore.h"
#include "Security/RSA/RSAWrapper.h"
#include "Util/FrameworkBundle.h"
#include "ThreeDSecureRoad.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using namespace obrix::bench;

// Runs one payment per iteration in a window and root controller shared by the whole run. Fetching
// the challenge and ending the payment are outside the timing; building the payment and bringing
// it to an outcome are inside.
void throughThePage(benchmark::State& state, bool keepStore) {
    using namespace obrix::platform;
    // Held for the whole run when asked for, so the default store stays alive from one payment to
    // the next. Otherwise this function holds no store.
    auto store = keepStore ? WebsiteDataStore::defaultDataStore() : nullptr;
    auto window = std::make_shared<Window>();
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    for (auto _ : state) {
        state.PauseTiming();
        auto acs = challenge();
        if (!acs) {
            state.SkipWithError("no 3-D Secure answer from the sandbox");
            // SkipWithError only marks the run as failed. A range-for loop would go on, so it has
            // to be left by hand.
            break;
        }
        state.ResumeTiming();
        OTPPayment payment(root, acs);
        if (!payment.pay()) {
            state.SkipWithError("the page did not end in an outcome");
            break;
        }
        state.PauseTiming();
        payment.end();
        state.ResumeTiming();
    }
}

void BM_OTPPage(benchmark::State& state) { throughThePage(state, false); }
void BM_OTPPage_DefaultStoreKept(benchmark::State& state) { throughThePage(state, true); }

// The bare program: one context for the run, a new web view per payment, the page script added the same way.
struct Bare {
    // Owned by bareRoad. Null between payments when each one gets its own context.
    WebKitWebContext* context = nullptr;
    // Set by bareMessage when the page script posts its message, and cleared before each payment.
    bool reported = false;
    bool failed = false;
    // The redirect address, already escaped for an attribute. It is kept here so that bareTls can
    // submit the form again.
    std::string lastRequest;
};

// Runs when a load fails on its certificate. It accepts that certificate for the failing host in
// this context, then loads the form again, since the failed load does not resume by itself. The
// road restarts at the redirect address, whichever page failed.
gboolean bareTls(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data) {
    auto* bare = static_cast<Bare*>(data);
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    webkit_web_context_allow_tls_certificate_for_host(bare->context, certificate, g_uri_get_host(parsed));
    g_uri_unref(parsed);
    const std::string form = "<form id='f' method='POST' enctype='application/x-www-form-urlencoded' action=\"" +
                             bare->lastRequest + "\"></form><script>document.getElementById('f').submit();</script>";
    webkit_web_view_load_html(view, form.c_str(), "about:blank");
    // TRUE tells the engine that the failure is handled, so its own error handling does not run.
    return TRUE;
}

// Only the arrival of the message counts as the end of the road; its content is not read.
void bareMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    static_cast<Bare*>(data)->reported = true;
}

// The address is placed in a double-quoted attribute, where a quote would end the value and an
// ampersand could start a character reference. One pass over the input means that the ampersands
// of the replacements are not escaped again.
std::string escapeAttribute(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '&' ? std::string("&amp;") : c == '"' ? std::string("&quot;") : std::string(1, c);
    return out;
}

// Drives the same pages with the engine alone. The flag decides whether one context serves all
// payments or each payment releases its own, to be compared with the two ways of running the
// framework's page.
void bareRoad(benchmark::State& state, bool contextPerPayment) {
    using namespace obrix::platform;
    Bare bare;
    auto newContext = [&bare] {
        // An ephemeral context writes no website data to disk, but keeps it in memory for as long
        // as the context lives.
        bare.context = webkit_web_context_new_ephemeral();
        webkit_web_context_set_cache_model(bare.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    };
    newContext();
    std::string script;
    if (auto bundle = obrix::frameworkClassBundle())
        if (auto path = bundle->pathForResource("JSCallback", "js")) {
            std::ifstream in(*path);
            std::stringstream text;
            text << in.rdbuf();
            script = text.str();
        }
    for (auto _ : state) {
        state.PauseTiming();
        auto acs = challenge();
        if (!acs) {
            state.SkipWithError("no 3-D Secure answer from the sandbox");
            break;
        }
        bare.reported = false;
        bare.lastRequest = escapeAttribute(redirectAddress(*acs));
        state.ResumeTiming();
        // The first payment finds the context made before the loop. Later ones create theirs here,
        // inside the timing.
        if (contextPerPayment && !bare.context) newContext();
        WebKitUserContentManager* manager = webkit_user_content_manager_new();
        // Connected before the handler name is registered, so that no message can arrive without a
        // listener.
        g_signal_connect(manager, "script-message-received::onReceivedData", G_CALLBACK(bareMessage), &bare);
        webkit_user_content_manager_register_script_message_handler(manager, "onReceivedData");
        WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, user);
        // The manager holds its own reference to the script, so the local one can go.
        webkit_user_script_unref(user);
        GtkWidget* window = gtk_offscreen_window_new();
        // The context and the content manager can be given only at construction. The container
        // takes over the view's floating reference, so destroying the window also lets go of the
        // view.
        auto* view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", bare.context, "user-content-manager", manager, nullptr));
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_set_size_request(GTK_WIDGET(view), 375, 667);
        gtk_widget_show_all(window);
        g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(bareTls), &bare);
        // The form submits itself as soon as it is parsed, so the first request is a POST without
        // any click.
        const std::string form = "<form id='f' method='POST' enctype='application/x-www-form-urlencoded' action=\"" +
                                 bare.lastRequest + "\"></form><script>document.getElementById('f').submit();</script>";
        webkit_web_view_load_html(view, form.c_str(), "about:blank");
        // The payer's password, as on the framework's road.
        const bool typed = typeWhenReady([view](std::function<void(bool)> answer) {
            // The C callback carries one plain pointer, so the function moves to the heap. The
            // callback below takes it into a unique_ptr, which frees it after the answer.
            auto* pending = new std::function<void(bool)>(std::move(answer));
            webkit_web_view_evaluate_javascript(
                view, kTypeScript.c_str(), -1, nullptr, nullptr, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<std::function<void(bool)>> callback(static_cast<std::function<void(bool)>*>(data));
                    // A script that failed gives null here, which is answered as false, like any
                    // value that is not a boolean true.
                    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                    const bool done = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
                    if (value) g_object_unref(value);
                    (*callback)(done);
                },
                pending);
        });
        // If the password was not typed, the wait is skipped. Otherwise the main queue is run for
        // up to 30 seconds, because the message signal is delivered there.
        const bool ok = typed && MainQueue::runUntil([&] { return bare.reported; }, 30s);
        state.PauseTiming();
        // Both objects hold the address of the local bare. Disconnecting first keeps a late signal
        // from changing it during teardown.
        g_signal_handlers_disconnect_by_data(view, &bare);
        g_signal_handlers_disconnect_by_data(manager, &bare);
        gtk_widget_destroy(window);
        g_object_unref(manager);
        // Gives events left over from the teardown a chance to run while the clock is stopped, so
        // they do not fall into the next payment.
        MainQueue::runFor(20ms);
        state.ResumeTiming();
        // Releasing the context is timed, as part of the price of having one per payment.
        if (contextPerPayment) {
            g_object_unref(bare.context);
            bare.context = nullptr;
        }
        // Tested only after the cleanup, so a failed payment leaves no window or manager behind.
        if (!ok) {
            state.SkipWithError("the bare program did not reach the last page");
            break;
        }
    }
    // Releases the shared context. With one per payment it is already null here, unless the loop
    // ended before that payment's release.
    if (bare.context) g_object_unref(bare.context);
}

void BM_BareWebKit(benchmark::State& state) { bareRoad(state, false); }
void BM_BareWebKit_ContextPerPayment(benchmark::State& state) { bareRoad(state, true); }

// Much of the work happens in the engine's other processes and in waiting for the gateway, which
// this thread's CPU time would miss, so elapsed time is used. The fixed count gives all four rows
// the same number of payments.
BENCHMARK(BM_OTPPage)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_OTPPage_DefaultStoreKept)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_BareWebKit)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_BareWebKit_ContextPerPayment)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv) { return obrix::bench::runBenchmarks(argc, argv); }
