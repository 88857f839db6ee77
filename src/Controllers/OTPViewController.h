#pragma once

#include <memory>
#include <optional>
#include <string>

#include <obrix/Controllers/PaymentModalViewDelegate.h>
#include <obrix/Model/Error/QUARNError.h>
#include <obrix/Model/Messages/Response/PaymentResponse.h>
#include <obrix/Platform/UI/ViewController.h>

#include "CustomView/LoadingView.h"
#include "Model/Service/ACSData.h"
#include "Platform/Web/NavigationDelegate.h"
#include "Platform/Web/ScriptMessageHandler.h"
#include "Platform/Web/WebView.h"
#include "Platform/Web/WebViewConfiguration.h"

namespace obrix {

// The 3-D Secure page: posts the card answer's ACS data to the gateway's redirect page, shows the issuer's
// pages in a web view and turns the page script's "onReceivedData" message into the payment's outcome.
// It holds the entry object weakly; the web view reaches it only weakly. Main thread only.
class OTPViewController : public platform::ViewController,
                          public platform::ScriptMessageHandler,
                          public platform::NavigationDelegate {
public:
    OTPViewController();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // "OTPViewController", also for a subclass: the tag of the page's log lines.
    static std::string cName();

    // Made on the first call, then the same object.
    std::shared_ptr<platform::WebViewConfiguration> getWebConfig();
    // The page script's text; nothing when it cannot be read.
    std::optional<std::string> getUserScript();
    // Posts the ACS data to the gateway's 3-D Secure redirect page in the web view.
    void loadHTML();
    void showErrorDialog(const std::string& title, const std::string& message);

    // The exits: each unwinds and reports. Only the first exit of a page does; what comes later is ignored.
    void returnWithError(std::shared_ptr<QUARNError> error);
    void returnWithPaymentResult(std::shared_ptr<PaymentResponse> result, std::shared_ptr<QUARNError> error);
    void BackClicked(const std::shared_ptr<platform::Object>& sender);

    // Navigation events.
    void webViewDecidePolicyForNavigationAction(const std::shared_ptr<platform::WebView>& webView,
                                                const std::shared_ptr<platform::NavigationAction>& navigationAction,
                                                ActionDecision decisionHandler) override;
    void webViewDecidePolicyForNavigationResponse(const std::shared_ptr<platform::WebView>& webView,
                                                  const std::shared_ptr<platform::NavigationResponse>& navigationResponse,
                                                  ResponseDecision decisionHandler) override;
    void webViewDidStartProvisionalNavigation(const std::shared_ptr<platform::WebView>& webView,
                                              const std::shared_ptr<platform::Navigation>& navigation) override;
    void webViewDidReceiveServerRedirectForProvisionalNavigation(
        const std::shared_ptr<platform::WebView>& webView, const std::shared_ptr<platform::Navigation>& navigation) override;
    void webViewDidFailProvisionalNavigation(const std::shared_ptr<platform::WebView>& webView,
                                             const std::shared_ptr<platform::Navigation>& navigation,
                                             const platform::Error& error) override;
    void webViewDidCommitNavigation(const std::shared_ptr<platform::WebView>& webView,
                                    const std::shared_ptr<platform::Navigation>& navigation) override;
    void webViewDidFinishNavigation(const std::shared_ptr<platform::WebView>& webView,
                                    const std::shared_ptr<platform::Navigation>& navigation) override;
    void webViewDidFailNavigation(const std::shared_ptr<platform::WebView>& webView,
                                  const std::shared_ptr<platform::Navigation>& navigation,
                                  const platform::Error& error) override;

    // The page script's message, through the page's LeakAvoider.
    void userContentController(const std::shared_ptr<platform::UserContentController>& userContentController,
                               const std::shared_ptr<platform::ScriptMessage>& message) override;

    const std::shared_ptr<platform::WebViewConfiguration>& webConfig() const { return webConfig_; }
    void setWebConfig(std::shared_ptr<platform::WebViewConfiguration> config) { webConfig_ = std::move(config); }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    void setWebView(std::shared_ptr<platform::WebView> webView) { webView_ = std::move(webView); }
    std::shared_ptr<platform::View> webViewContainer() const { return webViewContainer_.lock(); }
    void setWebViewContainer(const std::shared_ptr<platform::View>& container) { webViewContainer_ = container; }
    const std::shared_ptr<ACSData>& acsData() const { return acsData_; }
    void setAcsData(std::shared_ptr<ACSData> data) { acsData_ = std::move(data); }
    std::shared_ptr<PaymentModalViewDelegate> modalViewDelegate() const { return modalViewDelegate_.lock(); }
    void setModalViewDelegate(const std::shared_ptr<PaymentModalViewDelegate>& delegate) { modalViewDelegate_ = delegate; }
    const std::shared_ptr<LoadingView>& loadingView() const { return loadingView_; }
    void setLoadingView(std::shared_ptr<LoadingView> view) { loadingView_ = std::move(view); }

protected:
    // The bar of the navigation controller the page is shown in; nothing without one.
    virtual std::shared_ptr<platform::View> navigationBar() const;

private:
    void lockNavigationBar();
    void releaseNavigationBar();
    void stopOverlay();
    // Starts the one exit; false when the page has left already.
    bool leave();

    std::shared_ptr<platform::WebViewConfiguration> webConfig_;
    std::shared_ptr<platform::WebView> webView_;
    std::weak_ptr<platform::View> webViewContainer_;
    std::shared_ptr<ACSData> acsData_;
    std::weak_ptr<PaymentModalViewDelegate> modalViewDelegate_;
    std::shared_ptr<LoadingView> loadingView_;
    bool offScreen_ = false;  // it has left the screen
    bool leaving_ = false;    // it has taken its one exit
};

}  // namespace obrix
