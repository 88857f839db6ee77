/*
 * Loads a sandbox bank page that asks for HTTP Basic authentication and checks how the load ends
 * for each answer a delegate can give without supplying a credential. Each round opens its own
 * transaction, makes a new view with a new delegate, and runs the main queue until that delegate
 * has recorded an outcome. The recorded challenge, the outcome and what the gateway says it
 * received are then compared. The gateway's certificate file is a static setting of the view
 * class, so it is set before the first load and cleared after the last.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/Dispatch/MainQueue.h>

#include "support/DirectDebitTestSupport.h"
#include "Platform/Web/WebView.h"
#include "support/SandboxGateway.h"
#include "support/WebTestSupport.h"

namespace obrix::platform {
namespace {

using namespace std::chrono_literals;
using obrix::test::SandboxGateway;

// Answers every HTTP authentication challenge as told, and records what it saw.
class Answering : public NavigationDelegate {
public:
    explicit Answering(AuthenticationChallengeDisposition answer) : answer_(answer) {}
    std::vector<std::shared_ptr<AuthenticationChallenge>> httpChallenges;
    std::vector<std::string> events;

    void webViewDidReceiveAuthenticationChallenge(const std::shared_ptr<WebView>&,
                                                  const std::shared_ptr<AuthenticationChallenge>& challenge,
                                                  ChallengeCompletion completion) override {
        // Server trust arrives through this same callback. It gets the default handling and is not
        // recorded, so the row's answer, cancelling above all, applies to the page's own challenge
        // and not to the TLS connection before it.
        if (challenge->hasServerTrust()) return completion(AuthenticationChallengeDispositionPerformDefaultHandling);
        httpChallenges.push_back(challenge);
        completion(answer_);
    }
    void webViewDidFailProvisionalNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&,
                                             const Error& error) override {
        // The code is part of the text so that a failed comparison with "finish" prints which
        // error came instead.
        events.push_back("provisional failure " + std::to_string(error.code()));
    }
    void webViewDidFailNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&,
                                  const Error& error) override {
        events.push_back("failure " + std::to_string(error.code()));
    }
    void webViewDidFinishNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&) override {
        events.push_back("finish");
    }

private:
    AuthenticationChallengeDisposition answer_;
};

TEST(HTTPAuthenticationTest, APagesChallengeAsksTheDelegateAndGoesOnWithoutACredentialUnlessCancelled) {
    // Called before the first view, as the default data store is expected under the folders this
    // sets up.
    obrix::test::privateUserFolders();
    {
        // The gateway and all the views die with this block, so the check after it waits for
        // engine processes that no view holds any more.
        SandboxGateway gateway;
        WebView::setAdditionalTrustedCertificatesFile(gateway.caFile());
        struct Row {
            const char* what;
            AuthenticationChallengeDisposition answer;
            bool pageShows;
        } rows[] = {{"use credential, with none", AuthenticationChallengeDispositionUseCredential, true},
                    {"default handling", AuthenticationChallengeDispositionPerformDefaultHandling, true},
                    {"reject the protection space", AuthenticationChallengeDispositionRejectProtectionSpace, true},
                    {"cancel", AuthenticationChallengeDispositionCancelAuthenticationChallenge, false}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            const std::string txn = obrix::test::openDebitTransaction(gateway, SandboxGateway::merchant(), "AUTH");
            auto delegate = std::make_shared<Answering>(row.answer);
            auto view = std::make_shared<WebView>(Rect(0, 0, 375, 600), nullptr);
            view->setNavigationDelegate(delegate);
            view->loadRequest(std::make_shared<URLRequest>(URL::URLWithString(gateway.url("/sandbox/debit/authorize?txn=" + txn))));
            // Any recorded event ends the wait: a finish or a failure of either kind.
            ASSERT_TRUE(MainQueue::runUntil([&] { return !delegate->events.empty(); }, 20s));
            // Exactly one, because going on without a credential must not bring the same challenge
            // back.
            ASSERT_EQ(delegate->httpChallenges.size(), 1u);
            const auto& challenge = *delegate->httpChallenges[0];
            EXPECT_FALSE(challenge.hasServerTrust());
            EXPECT_EQ(challenge.authenticationMethod(), AuthenticationMethodHTTPBasic);
            EXPECT_EQ(challenge.realm(), "Sandbox Bank");
            EXPECT_EQ(challenge.host(), "127.0.0.1");
            EXPECT_EQ(challenge.port(), gateway.port());
            if (row.pageShows) {
                EXPECT_EQ(delegate->events[0], "finish");
                obrix::test::WebPayer payer(view);
                EXPECT_TRUE(payer.waitFor("document.getElementById('signedIn').textContent === 'Guest'", 10s));
                // The page showing its guest text is one half of the proof; the gateway confirming
                // that no credential came with the request is the other.
                EXPECT_EQ(gateway.lastReceived("debitAuthorize")["credential"], false);
            } else {
                // Only the lack of a finish is required, so either failure callback and any code
                // will do.
                EXPECT_NE(delegate->events[0], "finish");
            }
        }
        // The setting is static and would otherwise outlast this gateway and reach whichever test
        // runs next.
        WebView::setAdditionalTrustedCertificatesFile(std::nullopt);
    }
    EXPECT_TRUE(obrix::test::webEngineProcessesEnd());
}

}  // namespace
}  // namespace obrix::platform
