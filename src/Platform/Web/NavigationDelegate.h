#pragma once

#include <functional>
#include <memory>

#include "Platform/Foundation/Error.h"
#include "Platform/Web/AuthenticationChallenge.h"
#include "Platform/Web/Navigation.h"
#include "Platform/Web/NavigationAction.h"
#include "Platform/Web/NavigationResponse.h"

namespace obrix::platform {

class WebView;

// The events of a web view's main-frame loads, on the main queue. Each load runs: decide action, provisional
// start, [server redirects], [server-trust challenge], decide response, commit, finish; or it ends in a
// provisional failure (before commit) or a committed failure (after). Every operation has a default: allow,
// default handling, nothing.
class NavigationDelegate {
public:
    using ActionDecision = std::function<void(NavigationActionPolicy)>;
    using ResponseDecision = std::function<void(NavigationResponsePolicy)>;
    using ChallengeCompletion = std::function<void(AuthenticationChallengeDisposition)>;

    virtual ~NavigationDelegate() = default;

    // Each decision handler must be called once; until then the load waits.
    virtual void webViewDecidePolicyForNavigationAction(const std::shared_ptr<WebView>&,
                                                        const std::shared_ptr<NavigationAction>&,
                                                        ActionDecision decisionHandler) {
        decisionHandler(NavigationActionPolicyAllow);
    }
    virtual void webViewDecidePolicyForNavigationResponse(const std::shared_ptr<WebView>&,
                                                          const std::shared_ptr<NavigationResponse>&,
                                                          ResponseDecision decisionHandler) {
        decisionHandler(NavigationResponsePolicyAllow);
    }
    virtual void webViewDidStartProvisionalNavigation(const std::shared_ptr<WebView>&,
                                                      const std::shared_ptr<Navigation>&) {}
    virtual void webViewDidReceiveServerRedirectForProvisionalNavigation(const std::shared_ptr<WebView>&,
                                                                         const std::shared_ptr<Navigation>&) {}
    // A server certificate the system store alone does not accept. Default handling accepts it only when it
    // chains to the extra trusted authorities of the web views (and names the host, and is in date).
    virtual void webViewDidReceiveAuthenticationChallenge(const std::shared_ptr<WebView>&,
                                                          const std::shared_ptr<AuthenticationChallenge>&,
                                                          ChallengeCompletion completionHandler) {
        completionHandler(AuthenticationChallengeDispositionPerformDefaultHandling);
    }
    virtual void webViewDidFailProvisionalNavigation(const std::shared_ptr<WebView>&,
                                                     const std::shared_ptr<Navigation>&, const Error&) {}
    virtual void webViewDidCommitNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&) {}
    virtual void webViewDidFinishNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&) {}
    virtual void webViewDidFailNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&,
                                          const Error&) {}
    virtual void webViewWebContentProcessDidTerminate(const std::shared_ptr<WebView>&) {}
};

}  // namespace obrix::platform
