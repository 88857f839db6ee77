/*
 * Runs web views against local servers, HTML strings and an environment without a display, and
 * checks what they report, what reaches the server and what they leave on disk or running. One log
 * is both navigation delegate and script message handler; the fixture attaches it to the views it
 * makes. A test starts a load, runs the main queue until the log shows an ending, then reads the
 * log. The log only grows, so a test that loads repeatedly must replace or clear it between loads.
 * The certificate file is a static setting that carries over, so tests that depend on it set it
 * themselves.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Picture.h>

#include "Platform/Web/ScriptMessage.h"
#include "Platform/Web/WebView.h"

#include <webkit2/webkit2.h>
#include "support/SandboxGateway.h"
#include "support/TestTime.h"
#include "support/WebTestSupport.h"

namespace obrix::platform {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using obrix::test::SandboxGateway;

// Records every event a web view reports, by name.
class EventLog : public NavigationDelegate, public ScriptMessageHandler {
public:
    std::vector<std::string> events;
    std::vector<std::shared_ptr<ScriptMessage>> messages;
    // One entry for each authentication challenge, so its size also tells how many there were.
    std::vector<std::size_t> chainLengths;
    // The latest failure of either kind; empty as long as no load has failed.
    std::optional<Error> failure;
    // Filled together with actionMethods, so the same index in both means the same action.
    std::vector<NavigationType> actionTypes;
    std::vector<std::string> actionMethods;

    void webViewDecidePolicyForNavigationAction(const std::shared_ptr<WebView>&,
                                                const std::shared_ptr<NavigationAction>& action,
                                                ActionDecision decide) override {
        events.push_back("action");
        actionTypes.push_back(action->navigationType());
        actionMethods.push_back(action->request()->HTTPMethod());
        // Decided within the callback, so a load does not wait on the test here.
        decide(NavigationActionPolicyAllow);
    }
    void webViewDecidePolicyForNavigationResponse(const std::shared_ptr<WebView>&,
                                                  const std::shared_ptr<NavigationResponse>&,
                                                  ResponseDecision decide) override {
        events.push_back("response");
        decide(NavigationResponsePolicyAllow);
    }
    void webViewDidStartProvisionalNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&) override {
        events.push_back("start");
    }
    void webViewDidReceiveServerRedirectForProvisionalNavigation(const std::shared_ptr<WebView>&,
                                                                 const std::shared_ptr<Navigation>&) override {
        events.push_back("redirect");
    }
    void webViewDidReceiveAuthenticationChallenge(const std::shared_ptr<WebView>&,
                                                  const std::shared_ptr<AuthenticationChallenge>& challenge,
                                                  ChallengeCompletion completion) override {
        events.push_back("trust");
        chainLengths.push_back(challenge->serverTrustCertificateCount());
        // Default handling leaves the verdict on the certificate to the view, which is what the
        // certificate tests are about.
        completion(AuthenticationChallengeDispositionPerformDefaultHandling);
    }
    void webViewDidFailProvisionalNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&,
                                             const Error& error) override {
        events.push_back("provisional failure");
        failure = error;
    }
    void webViewDidCommitNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&) override {
        events.push_back("commit");
    }
    void webViewDidFinishNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&) override {
        events.push_back("finish");
    }
    void webViewDidFailNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&,
                                  const Error& error) override {
        events.push_back("failure");
        failure = error;
    }
    void userContentController(const std::shared_ptr<UserContentController>&,
                               const std::shared_ptr<ScriptMessage>& message) override {
        // Messages are kept out of the events, so tests can compare the exact order of navigation
        // events.
        messages.push_back(message);
    }
    // Stays true from the first ending on. A wait for a second load with the same log would return
    // at once unless the events are cleared first.
    bool ended() const {
        for (const auto& e : events)
            if (e == "finish" || e == "provisional failure" || e == "failure") return true;
        return false;
    }
};

// Each test gets its own fixture object and so a new log, while the set-up and tear-down of the
// suite run once around all its tests. The tear-down expects the engine's processes to end, so no
// test may leave a view alive.
class WebViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { obrix::test::privateUserFolders(); }
    static void TearDownTestSuite() { EXPECT_TRUE(obrix::test::webEngineProcessesEnd()); }

    // The log is attached as it is at this call, so a test that replaces log_ must do so before it
    // makes the view. A null configuration leaves the view with its own, which uses the default
    // data store.
    std::shared_ptr<WebView> makeView(std::shared_ptr<WebViewConfiguration> configuration = nullptr) {
        auto view = std::make_shared<WebView>(Rect(0, 0, 375, 600), std::move(configuration));
        view->setNavigationDelegate(log_);
        return view;
    }
    // A POST with a form content type and no body. The header setter takes the value first and the
    // field name second.
    std::shared_ptr<URLRequest> post(const std::string& url) {
        auto request = std::make_shared<URLRequest>(URL::URLWithString(url));
        request->setHTTPMethod("POST");
        request->setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
        return request;
    }
    std::shared_ptr<EventLog> log_ = std::make_shared<EventLog>();
};

TEST_F(WebViewTest, ABodilessPostReachesTheServerAsOneLoadOfTypeOther) {
    // Stops here with a clear reason when the environment cannot show an engine view, rather than
    // after the long wait below.
    ASSERT_TRUE(WebView::canMakeEngineViews());
    SandboxGateway gateway;
    WebView::setAdditionalTrustedCertificatesFile(gateway.caFile());
    auto view = makeView();
    // Holds +, / and = and two unescaped addresses. Splitting it into fields and encoding them
    // again could change it, and the server must get it exactly as written.
    const std::string query = "PaReq=w7x+w7w/Pg==&TermUrl=https://x/y/a=1&b=2&MD=m&acsUrl=https://z/acs";
    view->loadRequest(post(gateway.url("/GW2/pluginpages/acsRedirectForMobile.jsp?" + query)));
    ASSERT_TRUE(MainQueue::runUntil([&] { return log_->ended(); }, 30s)) << ::testing::PrintToString(log_->events);

    auto received = gateway.lastReceived("acsRedirectForMobile");
    // Null means that the gateway saw no such request, and the lookups below would then say
    // nothing useful.
    ASSERT_FALSE(received.is_null());
    EXPECT_EQ(received["method"], "POST");
    EXPECT_EQ(received["contentType"], "application/x-www-form-urlencoded");
    EXPECT_EQ(received["query"], query);
    EXPECT_EQ(received["bodyLength"], 0);
    // The form's own page is not shown: one action (the request's, of type other), one start, one trust event.
    ASSERT_FALSE(log_->actionTypes.empty());
    EXPECT_EQ(log_->actionTypes[0], NavigationTypeOther);
    EXPECT_EQ(log_->actionMethods[0], "POST");
    EXPECT_EQ(std::count(log_->events.begin(), log_->events.end(), "start"), 1);
    EXPECT_EQ(log_->events.front(), "action");
    ASSERT_EQ(log_->chainLengths.size(), 1u);
    // At least the server's own certificate must be in the chain given to the delegate.
    EXPECT_GE(log_->chainLengths[0], 1u);
    EXPECT_EQ(log_->events.back(), "finish");
    auto url = view->url();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), "/GW2/pluginpages/acsRedirectForMobile.jsp");
}

// The engine loads requests by GET: a post with a form body still goes as a post with that body, and a request
// it cannot make as asked fails provisionally rather than go as another one.
TEST_F(WebViewTest, ARequestGoesWithItsMethodAndBodyOrFailsProvisionally) {
    SandboxGateway gateway;
    WebView::setAdditionalTrustedCertificatesFile(gateway.caFile());
    // Only the first row can be sent. Its body has an escaped plus (T%2B1) and a plus that stands
    // for a space (a+b), so decoding and encoding it carelessly would show in the comparison of
    // the raw body.
    struct Row {
        const char* what;
        const char* method;
        std::optional<std::string> body;
        const char* contentType;
        bool sent;
    } rows[] = {
        {"a post with a form body", "POST", "txn=T%2B1&account=SBX-ACC-0001&note=a+b", "application/x-www-form-urlencoded",
         true},
        {"a post with a body no form can send", "POST", "{\"account\":1}", "application/json", false},
        {"another method", "PUT", "account=1", "application/x-www-form-urlencoded", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Forgets the previous row's request. Without this the JSON row, which must not be sent,
        // would find the login of the form row before it.
        gateway.resetInspection();
        // A new log for each row, since the old one has already ended and the wait would return at
        // once.
        log_ = std::make_shared<EventLog>();
        auto view = makeView();
        auto request = post(gateway.url("/sandbox/debit/login?from=test"));
        // Method, body and content type come from the row and replace what post() filled in.
        request->setHTTPMethod(row.method);
        request->setHTTPBody(row.body);
        request->setValueForHTTPHeaderField(row.contentType, "Content-Type");
        view->loadRequest(request);
        ASSERT_TRUE(MainQueue::runUntil([&] { return log_->ended(); }, 30s)) << ::testing::PrintToString(log_->events);
        auto received = gateway.lastReceived("debitLogin");
        if (row.sent) {
            ASSERT_FALSE(received.is_null());
            EXPECT_EQ(received["method"], "POST");
            EXPECT_EQ(received["body"], *row.body);
            EXPECT_EQ(received["account"], "SBX-ACC-0001");
        } else {
            // A request that cannot go as asked must not reach the server in any form, not even as
            // a GET to the same address.
            EXPECT_TRUE(received.is_null()) << received.dump();
            EXPECT_EQ(log_->events.back(), "provisional failure");
        }
    }
}

TEST_F(WebViewTest, CertificatesTheGatewayClientWouldRefuseFailProvisionally) {
    for (const char* fault : {"self-signed", "expired", "wrong-host"}) {
        SCOPED_TRACE(fault);
        // Each fault needs a gateway of its own, as it is chosen when the gateway starts.
        SandboxGateway gateway({"--cert-fault", fault});
        // The extra authority is given here too, so the refusal does not come merely from having
        // set none.
        WebView::setAdditionalTrustedCertificatesFile(gateway.caFile());
        log_ = std::make_shared<EventLog>();
        auto view = makeView();
        view->loadRequest(std::make_shared<URLRequest>(URL::URLWithString(gateway.url("/sandbox/last"))));
        ASSERT_TRUE(MainQueue::runUntil([&] { return log_->ended(); }, 30s));
        EXPECT_EQ(log_->events.back(), "provisional failure");
        // Without a commit, nothing of the refused server's page has replaced what the view shows.
        EXPECT_EQ(std::count(log_->events.begin(), log_->events.end(), "commit"), 0);
        ASSERT_TRUE(log_->failure);
        // A refused certificate must not look like a load that someone cancelled, and it must
        // carry a text to show.
        EXPECT_NE(log_->failure->code(), Error::URLErrorCancelled);
        EXPECT_FALSE(log_->failure->localizedDescription().empty());
    }
    // Without the extra authority even the good certificate fails.
    SandboxGateway gateway;
    WebView::setAdditionalTrustedCertificatesFile(std::nullopt);
    log_ = std::make_shared<EventLog>();
    // A context of its own: the certificate accepted above for the good gateway's host stays there.
    auto fresh = std::make_shared<WebViewConfiguration>();
    // A store in memory brings a new engine context with it, which the default store would not.
    fresh->setWebsiteDataStore(WebsiteDataStore::nonPersistentDataStore());
    auto view = makeView(fresh);
    view->loadRequest(std::make_shared<URLRequest>(URL::URLWithString(gateway.url("/sandbox/last"))));
    ASSERT_TRUE(MainQueue::runUntil([&] { return log_->ended(); }, 30s));
    EXPECT_EQ(log_->events.back(), "provisional failure");
}

TEST_F(WebViewTest, ScriptMessagesKeepObjectsApartFromOtherValues) {
    auto configuration = std::make_shared<WebViewConfiguration>();
    // The handler is registered before the view exists, because the page's script posts as soon as
    // it is parsed.
    configuration->userContentController()->addScriptMessageHandler(log_, "probe");
    auto view = makeView(configuration);
    // The page is given as a string; its base address uses the reserved .invalid domain, so
    // nothing is fetched for it.
    view->loadHTMLString(
        "<html><body><script>"
        "var h = window.webkit.messageHandlers.probe;"
        "h.postMessage({a: 'x', n: 5}); h.postMessage('text'); h.postMessage(7); h.postMessage(undefined);"
        "h.postMessage([1]);"
        "</script></body></html>",
        URL::URLWithString("https://example.invalid/"));
    // Waits for the messages themselves and not for the end of the load, as the two are reported
    // separately. They are then read in the order they were posted.
    ASSERT_TRUE(MainQueue::runUntil([&] { return log_->messages.size() >= 5; }, 20s));
    const auto& m = log_->messages;
    EXPECT_EQ(m[0]->name(), "probe");
    EXPECT_EQ(m[0]->webView(), view);
    EXPECT_TRUE(m[0]->bodyIsDictionary());
    EXPECT_EQ(*m[0]->body(), ordered_json({{"a", "x"}, {"n", 5}}));
    EXPECT_FALSE(m[1]->bodyIsDictionary());
    EXPECT_EQ(*m[1]->body(), "text");
    EXPECT_EQ(*m[2]->body(), 7);
    // JavaScript's undefined gives no body at all, which is different from a body holding a JSON
    // null.
    EXPECT_FALSE(m[3]->body().has_value());
    // An array is structured JSON too, but only an object counts as a dictionary.
    EXPECT_FALSE(m[4]->bodyIsDictionary());
}

TEST_F(WebViewTest, ScriptEvaluationGivesTheValueOrTheError) {
    auto view = makeView();
    view->loadHTMLString("<html><head></head><body>hi</body></html>", nullptr);
    ASSERT_TRUE(MainQueue::runUntil([&] { return log_->ended(); }, 20s));
    // A row has a value, an error or neither: undefined succeeds with nothing to return, while a
    // thrown error gives no value.
    struct Row {
        const char* script;
        std::optional<ordered_json> value;
        bool error;
    } rows[] = {{"1 + 2", ordered_json(3), false},
                {"({k: 'v'})", ordered_json({{"k", "v"}}), false},
                {"undefined", std::nullopt, false},
                {"throw new Error('no')", std::nullopt, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        // The result of undefined has neither value nor error, so only a flag of its own can tell
        // that the answer came.
        bool done = false;
        std::optional<ordered_json> value;
        std::shared_ptr<Error> error;
        view->evaluateJavaScript(row.script, [&](std::optional<ordered_json> v, std::shared_ptr<Error> e) {
            value = std::move(v);
            error = std::move(e);
            done = true;
        });
        ASSERT_TRUE(MainQueue::runUntil([&] { return done; }, 10s));
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(error != nullptr, row.error);
    }
}

TEST_F(WebViewTest, TheDefaultStoreLivesUnderTheApplicationsDataFolderAndAnotherOnlyInMemory) {
    auto persistent = WebsiteDataStore::defaultDataStore();
    ASSERT_TRUE(persistent->dataFolder());
    const std::string dataHome = obrix::test::privateUserFolders() + "/data/";
    // rfind with position 0 can match only at the start, so this asks whether the folder's path
    // begins with the test's data folder.
    EXPECT_EQ(persistent->dataFolder()->rfind(dataHome, 0), 0u) << *persistent->dataFolder();
    // Asking again must give the same store object, so that views without a configuration share
    // one.
    EXPECT_EQ(WebsiteDataStore::defaultDataStore(), persistent);
    auto memory = WebsiteDataStore::nonPersistentDataStore();
    EXPECT_FALSE(memory->isPersistent());
    EXPECT_FALSE(memory->dataFolder());
    // The native context is untyped, hence the casts. Asking the engine itself shows that the
    // choice reached it and is not just the wrapper's own flag.
    EXPECT_TRUE(webkit_web_context_is_ephemeral(static_cast<WebKitWebContext*>(memory->nativeContext())));
    EXPECT_FALSE(webkit_web_context_is_ephemeral(static_cast<WebKitWebContext*>(persistent->nativeContext())));
}

TEST_F(WebViewTest, TheEnginesProcessesEndOnceTheViewIsGone) {
    {
        auto view = makeView();
        view->loadHTMLString("<html><body>x</body></html>", nullptr);
        ASSERT_TRUE(MainQueue::runUntil([&] { return log_->ended(); }, 20s));
        // Some process must be running first; otherwise the wait after the block would succeed
        // without showing anything.
        EXPECT_GT(obrix::test::webEngineProcessCount(), 0);
    }
    EXPECT_TRUE(obrix::test::webEngineProcessesEnd());
}

}  // namespace
}  // namespace obrix::platform

namespace obrix::platform {
namespace {

// Runs in a child of the test below, with no display set.
TEST(WebViewWithoutDisplayInAnotherProcess, LoadsFailProvisionallyAndNothingAborts) {
    // In an ordinary run a display may well be there, so the test skips unless its parent has set
    // this variable.
    if (!g_getenv("OBRIX_TEST_CHILD_WITHOUT_DISPLAY")) GTEST_SKIP() << "runs as a child of the test below";
    EXPECT_FALSE(WebView::canMakeEngineViews());
    auto log = std::make_shared<EventLog>();
    // Two views, so that the parent can check that the second one does not log the missing display
    // again.
    for (int i = 0; i < 2; ++i) {
        auto view = std::make_shared<WebView>(Rect(0, 0, 100, 100), nullptr);
        EXPECT_FALSE(view->hasEngineView());
        view->setNavigationDelegate(log);
        // No server is needed: with no engine view the load must fail before any connection
        // matters.
        view->loadRequest(std::make_shared<URLRequest>(URL::URLWithString("https://127.0.0.1:1/")));
        std::shared_ptr<Error> error;
        view->evaluateJavaScript("1", [&](std::optional<ordered_json>, std::shared_ptr<Error> e) { error = e; });
        // The log is shared by both rounds, so it must hold one event after the first and two
        // after the second. The script's error must have arrived as well; the callback cannot be
        // left unanswered.
        ASSERT_TRUE(MainQueue::runUntil([&] { return error && log->events.size() == std::size_t(i + 1); }, 5s));
        EXPECT_FALSE(view->url());
    }
    EXPECT_EQ(log->events, (std::vector<std::string>{"provisional failure", "provisional failure"}));
}

TEST(WebViewWithoutDisplay, SaysSoInOneLogLine) {
    // On Linux this link names the running program, so the child is this same test binary wherever
    // it was built.
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    ASSERT_TRUE(self);
    // The filter picks the one child test. GLib takes mutable strings ended by a null pointer,
    // hence the cast.
    gchar* argv[] = {
        self, const_cast<gchar*>("--gtest_filter=WebViewWithoutDisplayInAnotherProcess.LoadsFailProvisionallyAndNothingAborts"),
        nullptr};
    // This is a copy, so the parent keeps its display. The calls below take the list over and may
    // return another, so each result must be assigned back.
    gchar** env = g_get_environ();
    env = g_environ_unsetenv(env, "DISPLAY");
    // Both variables must go, as the toolkit can open a display through either of them.
    env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
    env = g_environ_setenv(env, "OBRIX_TEST_CHILD_WITHOUT_DISPLAY", "1", TRUE);
    gchar *out = nullptr, *err = nullptr;
    gint status = -1;
    // The two streams are captured apart: the test result is looked for in standard output, the
    // log line in standard error.
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, nullptr));
    // Copied before GLib's buffers are freed, as the messages further down still print them.
    const std::string output = out ? out : "", errors = err ? err : "";
    g_free(out);
    g_free(err);
    g_strfreev(env);
    g_free(self);
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output << errors;
    // A clean exit is not enough: a skipped test, or a filter that matches none, also exits with
    // success but reports 0 tests passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    const std::string line = "no display could be opened";
    auto first = errors.find(line);
    EXPECT_NE(first, std::string::npos) << errors;
    // The search goes on one character past the first match, so any second copy of the line is
    // found.
    EXPECT_EQ(errors.find(line, first + 1), std::string::npos) << "said more than once: " << errors;
}

}  // namespace
}  // namespace obrix::platform

namespace obrix::platform {
namespace {

// Writes down the address of each window a page asks for and refuses to make it.
class NewWindows : public UIDelegate {
public:
    std::vector<std::string> requested;
    std::shared_ptr<WebView> webViewCreateWebViewWithConfiguration(const std::shared_ptr<WebView>&,
                                                                   const std::shared_ptr<WebViewConfiguration>&,
                                                                   const std::shared_ptr<NavigationAction>& action,
                                                                   const std::shared_ptr<WindowFeatures>&) override {
        // An action without an address is still recorded, as an empty string, so the number of
        // requests stays right.
        requested.push_back(action->request()->url() ? action->request()->url()->absoluteString() : "");
        // Returning no view refuses the window; the page's window.open() then gives null.
        return nullptr;
    }
};

TEST_F(WebViewTest, ANewWindowIsAskedOfTheUIDelegateAndTheScriptSeesNone) {
    auto configuration = std::make_shared<WebViewConfiguration>();
    // The page opens its window while loading, without a user's click, which the engine would
    // otherwise block before asking the delegate.
    configuration->preferences()->setJavaScriptCanOpenWindowsAutomatically(true);
    configuration->userContentController()->addScriptMessageHandler(log_, "probe");
    auto windows = std::make_shared<NewWindows>();
    auto view = makeView(configuration);
    view->setUIDelegate(windows);
    view->loadHTMLString("<html><body><script>var w = window.open('https://example.invalid/next', '_blank');"
                         "window.webkit.messageHandlers.probe.postMessage(w === null);</script></body></html>",
                         URL::URLWithString("https://example.invalid/"));
    // The script posts after window.open() has returned, so this message also means that the
    // request for a window is over.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !log_->messages.empty(); }, 20s));
    EXPECT_EQ(*log_->messages[0]->body(), true);
    EXPECT_EQ(windows->requested, (std::vector<std::string>{"https://example.invalid/next"}));
}

TEST_F(WebViewTest, ASnapshotIsThePagesPicture) {
    auto view = makeView();
    view->loadHTMLString("<html><body style='background:#0000ff'>blue</body></html>", nullptr);
    ASSERT_TRUE(MainQueue::runUntil([&] { return log_->ended(); }, 20s));
    // The load has finished, but no snapshot has been taken yet, so the view still draws white.
    // Blue is 255 in white and in the page's colour alike; it is red, 255 against 0, that tells
    // them apart.
    auto before = Picture::ofView(view);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->pixelAt(5, 5).blue, 255) << "nothing drawn before the first snapshot";
    EXPECT_EQ(before->pixelAt(5, 5).red, 255);
    std::optional<std::vector<std::uint8_t>> png;
    // Kept apart from the bytes, so a snapshot that gives none ends the wait and fails at the next
    // check, not by timeout.
    bool done = false;
    view->takeSnapshot([&](std::optional<std::vector<std::uint8_t>> bytes) {
        png = std::move(bytes);
        done = true;
    });
    ASSERT_TRUE(MainQueue::runUntil([&] { return done; }, 20s));
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 8u);
    // A PNG file begins with an eight-byte signature whose second to fourth bytes are these
    // letters.
    EXPECT_EQ(std::string(png->begin() + 1, png->begin() + 4), "PNG");
    // The view draws its newest snapshot in the picture of the screen.
    auto after = Picture::ofView(view);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->pixelAt(5, 5).red, 0);
    EXPECT_EQ(after->pixelAt(5, 5).blue, 255);
}

}  // namespace
}  // namespace obrix::platform

namespace obrix::platform {
namespace {

// Plain HTTP pages on loopback: /moved redirects to /page, which has a link, a form and nothing else.
class LoopbackPages {
public:
    LoopbackPages()
        : server_([](int client, const std::string& request) {
              // Takes the path from between the first two spaces of the request line. For "GET
              // /moved HTTP/1.1" they are at 3 and 10, so six characters from index 4 give
              // "/moved".
              const auto space = request.find(' ');
              const std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
              std::string answer;
              if (path == "/moved") {
                  answer = "HTTP/1.1 302 Found\r\nLocation: /page\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
              } else {
                  // Every path other than /moved gets this page, /page?via=link and /page?via=form
                  // included, so a test can go on from whichever page it reached.
                  const std::string body =
                      "<html><head></head><body><a id='link' href='/page?via=link'>next</a>"
                      "<form id='form' method='POST' action='/page?via=form'><input name='x' value='1'></form></body></html>";
                  // The length is that of the body alone, in bytes, and the connection closes
                  // after it, so each request comes with a new one.
                  answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
              }
              (void)!write(client, answer.data(), answer.size());
          }) {}
    std::string url(const std::string& path) const { return server_.url(path); }

private:
    obrix::test::LoopbackServer server_;
};

TEST_F(WebViewTest, EventsComeInTheirOrderWithTheActionsTypes) {
    LoopbackPages pages;
    auto view = makeView();
    view->loadRequest(std::make_shared<URLRequest>(URL::URLWithString(pages.url("/moved"))));
    ASSERT_TRUE(MainQueue::runUntil([&] { return log_->ended(); }, 20s));
    // The redirect asks for a second action, for its target, after the start and before the
    // redirect itself is reported. There is still only one start and one commit.
    EXPECT_EQ(log_->events, (std::vector<std::string>{"action", "start", "action", "redirect", "response", "commit",
                                                      "finish"}))
        << ::testing::PrintToString(log_->events);
    ASSERT_TRUE(view->url());
    EXPECT_EQ(view->url()->path(), "/page");

    // The order of the rows matters: each acts on the page the one before left. The first reload
    // repeats the link's GET, while the last one repeats the form's POST and so has a type of its
    // own.
    struct Row {
        const char* what;
        std::function<void()> act;
        NavigationType type;
        const char* method;
    } rows[] = {
        {"a link", [&] { view->evaluateJavaScript("document.getElementById('link').click()", nullptr); },
         NavigationTypeLinkActivated, "GET"},
        {"a reload", [&] { view->reload(); }, NavigationTypeReload, "GET"},
        {"a form", [&] { view->evaluateJavaScript("document.getElementById('form').submit()", nullptr); },
         NavigationTypeFormSubmitted, "POST"},
        {"a reload of the form's page", [&] { view->reload(); }, NavigationTypeFormResubmitted, "POST"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Must come before the act: the finish of the previous load would end the wait at once,
        // and index 0 would be an old action.
        log_->events.clear();
        log_->actionTypes.clear();
        log_->actionMethods.clear();
        row.act();
        ASSERT_TRUE(MainQueue::runUntil([&] { return log_->ended(); }, 20s));
        ASSERT_FALSE(log_->actionTypes.empty());
        EXPECT_EQ(log_->actionTypes[0], row.type);
        EXPECT_EQ(log_->actionMethods[0], row.method);
        EXPECT_EQ(log_->events.back(), "finish");
    }
}

}  // namespace
}  // namespace obrix::platform

namespace obrix::platform {
namespace {

// The calls take an error code rather than throw, so a missing folder gives an empty list and a
// file that vanishes during the walk cannot abort the test. The result is sorted, which the binary
// search below depends on.
std::vector<std::string> filesUnder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error)) files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Whether the folder holds a page's local storage (the store makes its other files when it opens).
bool keepsLocalStorage(const std::string& folder) {
    // Both the folder in the path and the ending must match, so other files in the store's folder
    // do not count.
    for (const auto& file : filesUnder(folder))
        if (file.find("/localstorage/") != std::string::npos && file.ends_with(".localstorage")) return true;
    return false;
}

TEST_F(WebViewTest, ANonPersistentStoreWritesNothingToDisk) {
    LoopbackPages pages;
    // The folders are shared by the whole suite, so files left by earlier tests are listed first
    // and only new ones are judged.
    const auto before = filesUnder(obrix::test::privateUserFolders());
    {
        auto configuration = std::make_shared<WebViewConfiguration>();
        configuration->setWebsiteDataStore(WebsiteDataStore::nonPersistentDataStore());
        auto view = makeView(configuration);
        view->loadRequest(std::make_shared<URLRequest>(URL::URLWithString(pages.url("/page"))));
        ASSERT_TRUE(MainQueue::runUntil([&] { return log_->ended(); }, 20s));
        bool done = false;
        // The script's last expression reads the cookie back. A true answer shows that the page
        // could really store something, so finding no file later means more than that nothing was
        // written.
        view->evaluateJavaScript(
            "document.cookie = 'memo=kept; max-age=3600'; localStorage.setItem('memo', 'kept');"
            "sessionStorage.setItem('memo', 'kept'); document.cookie.indexOf('memo=kept') >= 0",
            [&](std::optional<ordered_json> value, std::shared_ptr<Error>) {
                EXPECT_EQ(value, ordered_json(true));
                done = true;
            });
        ASSERT_TRUE(MainQueue::runUntil([&] { return done; }, 10s));
        // What a store on disk writes of the page's data, it has written by now (the default one at once).
        obrix::test::expectQuietFor(500ms);
    }
    // The folders are read only after the engine has ended, so files written on closing are seen
    // too.
    EXPECT_TRUE(obrix::test::webEngineProcessesEnd());
    // The toolkit's own caches (settings, shaders) may appear; no file of the engine's web data does.
    const std::string root = obrix::test::privateUserFolders();
    for (const auto& file : filesUnder(root)) {
        if (std::binary_search(before.begin(), before.end(), file)) continue;
        // A match at position 0 means that the path starts with the folder, so a similar name
        // deeper down is not excused.
        const bool toolkit = file.rfind(root + "/cache/dconf/", 0) == 0 || file.rfind(root + "/cache/mesa_shader_cache/", 0) == 0;
        EXPECT_TRUE(toolkit) << file;
    }
}

}  // namespace
}  // namespace obrix::platform

namespace obrix::platform {
namespace {

TEST_F(WebViewTest, TheDefaultStoreKeepsThePagesDataInItsFolder) {
    LoopbackPages pages;
    std::string folder;
    {
        auto view = makeView();
        // Copied while the view is there, as the folder is examined again after the view is gone.
        folder = *view->configuration()->websiteDataStore()->dataFolder();
        view->loadRequest(std::make_shared<URLRequest>(URL::URLWithString(pages.url("/page"))));
        ASSERT_TRUE(MainQueue::runUntil([&] { return log_->ended(); }, 20s));
        bool done = false;
        view->evaluateJavaScript("localStorage.setItem('memo', 'kept'); document.cookie = 'memo=kept; max-age=3600'; true",
                                 [&](std::optional<ordered_json>, std::shared_ptr<Error>) { done = true; });
        ASSERT_TRUE(MainQueue::runUntil([&] { return done; }, 10s));
        // The engine writes the file some time after the script has answered, so the disk is asked
        // repeatedly. The limit goes through scaled(), unlike the plain ones for the page itself.
        ASSERT_TRUE(MainQueue::runUntil([&] { return keepsLocalStorage(folder); }, obrix::test::scaled(10s)))
            << ::testing::PrintToString(filesUnder(folder));
    }
    EXPECT_TRUE(obrix::test::webEngineProcessesEnd());
    EXPECT_FALSE(filesUnder(folder).empty()) << folder;
    // Looked at again because the data must outlast the view and the engine's processes, not just
    // appear while they run.
    EXPECT_TRUE(keepsLocalStorage(folder)) << ::testing::PrintToString(filesUnder(folder));
}

}  // namespace
}  // namespace obrix::platform

namespace obrix::platform {
namespace {

TEST_F(WebViewTest, TapsAndKeystrokesReachThePageAsAUsersDo) {
    LoopbackPages pages;
    auto view = makeView();
    view->loadRequest(std::make_shared<URLRequest>(URL::URLWithString(pages.url("/page"))));
    ASSERT_TRUE(MainQueue::runUntil([&] { return log_->ended(); }, 20s));
    std::optional<ordered_json> box;
    bool answered = false;
    // The page works out the middle of its input field, left plus half the width and top plus half
    // the height, and returns it as an array of two numbers, so the tap does not depend on fonts
    // or layout.
    view->evaluateJavaScript("(function () { var r = document.querySelector('input').getBoundingClientRect();"
                             " return [r.left + r.width / 2, r.top + r.height / 2]; })()",
                             [&](std::optional<ordered_json> value, std::shared_ptr<Error>) {
                                 box = std::move(value);
                                 answered = true;
                             });
    ASSERT_TRUE(MainQueue::runUntil([&] { return answered; }, 5s));
    ASSERT_TRUE(box && box->is_array());
    // The tap comes first because it gives the field the focus; the keystrokes would otherwise
    // have no field to go to.
    view->tapAtPoint(Point{(*box)[0].get<double>(), (*box)[1].get<double>()});
    // Cleared before typing, since the page's own load has already ended and the wait below must
    // see the form's load.
    log_->events.clear();
    log_->actionTypes.clear();
    log_->actionMethods.clear();
    // The é is outside ASCII, so the text must be taken as characters and not byte by byte.
    view->typeText("é2\n");  // Return submits the form
    ASSERT_TRUE(MainQueue::runUntil([&] { return log_->ended(); }, 20s));
    ASSERT_FALSE(log_->actionTypes.empty());
    // A form sent with the Return key must have the same type and method as one sent by script.
    EXPECT_EQ(log_->actionTypes[0], NavigationTypeFormSubmitted);
    EXPECT_EQ(log_->actionMethods[0], "POST");
}

}  // namespace
}  // namespace obrix::platform
