#pragma once

#include <memory>
#include <optional>
#include <string>

#include <obrix/Controllers/PaymentModalViewDelegate.h>
#include <obrix/Model/Error/QUARNError.h>
#include <obrix/Model/Messages/Response/PaymentResponse.h>
#include <obrix/Platform/UI/ViewController.h>

#include "CustomView/LoadingView.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/UI/ViewControllerTransitionCoordinator.h"
#include "Platform/Web/NavigationDelegate.h"
#include "Platform/Web/ScriptMessageHandler.h"
#include "Platform/Web/UIDelegate.h"
#include "Platform/Web/WebView.h"
#include "Platform/Web/WebViewConfiguration.h"

namespace obrix {

// The direct-debit page: posts the payment's random transaction value to the gateway's direct-debit start
// page and shows the bank's pages in a web view that keeps no data beyond the page's life and keeps every new
// window in itself; the page script's "onReceivedData" message becomes the outcome. The page dismisses itself
// (with the navigation controller it is shown in) and reports once the dismissal is over. It holds the entry
// object strongly; the web view reaches it only weakly. Main thread only.
class DebitViewController : public platform::ViewController,
                            public platform::ScriptMessageHandler,
                            public platform::NavigationDelegate,
                            public platform::UIDelegate {
public:
    DebitViewController();
    ~DebitViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillTransitionToSize(platform::Size size,
                                  const std::shared_ptr<platform::ViewControllerTransitionCoordinator>& coordinator) override;

    void deviceOrientationDidChange(const std::shared_ptr<platform::Notification>& notification);
    // Posts the transaction value to the gateway's direct-debit start page in the web view.
    void loadHTML();
    // The smaller side of the status bar's frame.
    double statusBarHeight() const;
    // The page script's text; nothing when it cannot be read.
    std::optional<std::string> getUserScript();
    // Made on the first call, then the same object.
    std::shared_ptr<platform::WebViewConfiguration> getWebConfig();
    // Takes the web view's container out of the page and lets go of it.
    void clearResource();
    void onBackClicked(const std::shared_ptr<platform::Object>& sender);

    // The exits: each asks for the page's dismissal, clears the container at once and reports when the
    // dismissal is over. Only the first exit of a page reports.
    void returnWithError(std::shared_ptr<QUARNError> error);
    void returnWithPaymentResult(std::shared_ptr<PaymentResponse> result, std::shared_ptr<QUARNError> error);
    // An alert whose "Continue" ends the page with (2200, 2, 9031).
    void showResultDialog(const std::string& title, const std::string& message);

    // Navigation events.
    void webViewDecidePolicyForNavigationAction(const std::shared_ptr<platform::WebView>& webView,
                                                const std::shared_ptr<platform::NavigationAction>& navigationAction,
                                                ActionDecision decisionHandler) override;
    void webViewDidReceiveAuthenticationChallenge(const std::shared_ptr<platform::WebView>& webView,
                                                  const std::shared_ptr<platform::AuthenticationChallenge>& challenge,
                                                  ChallengeCompletion completionHandler) override;
    void webViewDecidePolicyForNavigationResponse(const std::shared_ptr<platform::WebView>& webView,
                                                  const std::shared_ptr<platform::NavigationResponse>& navigationResponse,
                                                  ResponseDecision decisionHandler) override;
    void webViewDidReceiveServerRedirectForProvisionalNavigation(
        const std::shared_ptr<platform::WebView>& webView, const std::shared_ptr<platform::Navigation>& navigation) override;
    void webViewDidStartProvisionalNavigation(const std::shared_ptr<platform::WebView>& webView,
                                              const std::shared_ptr<platform::Navigation>& navigation) override;
    void webViewDidCommitNavigation(const std::shared_ptr<platform::WebView>& webView,
                                    const std::shared_ptr<platform::Navigation>& navigation) override;
    void webViewDidFailProvisionalNavigation(const std::shared_ptr<platform::WebView>& webView,
                                             const std::shared_ptr<platform::Navigation>& navigation,
                                             const platform::Error& error) override;
    void webViewDidFinishNavigation(const std::shared_ptr<platform::WebView>& webView,
                                    const std::shared_ptr<platform::Navigation>& navigation) override;
    void webViewDidFailNavigation(const std::shared_ptr<platform::WebView>& webView,
                                  const std::shared_ptr<platform::Navigation>& navigation,
                                  const platform::Error& error) override;
    void webViewWebContentProcessDidTerminate(const std::shared_ptr<platform::WebView>& webView) override;

    // A page asked for a new window: its request loads into this page's own web view, and no window opens.
    std::shared_ptr<platform::WebView> webViewCreateWebViewWithConfiguration(
        const std::shared_ptr<platform::WebView>& webView,
        const std::shared_ptr<platform::WebViewConfiguration>& configuration,
        const std::shared_ptr<platform::NavigationAction>& navigationAction,
        const std::shared_ptr<platform::WindowFeatures>& windowFeatures) override;

    // The page script's message, through the page's LeakAvoider.
    void userContentController(const std::shared_ptr<platform::UserContentController>& userContentController,
                               const std::shared_ptr<platform::ScriptMessage>& message) override;

    std::shared_ptr<platform::View> webViewContainer() const { return webViewContainer_.lock(); }
    void setWebViewContainer(const std::shared_ptr<platform::View>& container) { webViewContainer_ = container; }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    void setWebView(std::shared_ptr<platform::WebView> webView) { webView_ = std::move(webView); }
    const std::shared_ptr<platform::WebViewConfiguration>& webConfig() const { return webConfig_; }
    void setWebConfig(std::shared_ptr<platform::WebViewConfiguration> config) { webConfig_ = std::move(config); }
    const std::optional<std::string>& txnRand() const { return txnRand_; }
    void setTxnRand(std::optional<std::string> txnRand) { txnRand_ = std::move(txnRand); }
    const std::shared_ptr<PaymentResponse>& debitResponse() const { return debitResponse_; }
    void setDebitResponse(std::shared_ptr<PaymentResponse> response) { debitResponse_ = std::move(response); }
    const std::shared_ptr<PaymentModalViewDelegate>& modalViewDelegate() const { return modalViewDelegate_; }
    void setModalViewDelegate(std::shared_ptr<PaymentModalViewDelegate> delegate) { modalViewDelegate_ = std::move(delegate); }
    const std::shared_ptr<LoadingView>& loadingView() const { return loadingView_; }
    void setLoadingView(std::shared_ptr<LoadingView> view) { loadingView_ = std::move(view); }

private:
    void lockNavigationBar();
    void releaseNavigationBar();
    void endOverlay();
    // Starts the one exit; false when the page has left already.
    bool beginExit();

    std::weak_ptr<platform::View> webViewContainer_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::WebViewConfiguration> webConfig_;
    std::optional<std::string> txnRand_;
    std::shared_ptr<PaymentResponse> debitResponse_;
    std::shared_ptr<PaymentModalViewDelegate> modalViewDelegate_;
    std::shared_ptr<LoadingView> loadingView_;
    bool leaving_ = false;
};

}  // namespace obrix
