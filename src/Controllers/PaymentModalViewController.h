#pragma once

#include <memory>

#include <obrix/Controllers/PaymentModalViewDelegate.h>
#include <obrix/Model/Messages/Response/PaymentResponse.h>
#include <obrix/Platform/UI/ViewController.h>

#include "Controllers/PaymentListViewController.h"
#include "Controllers/PaymentListViewDelegate.h"
#include "Platform/UI/ActivityIndicatorView.h"

namespace obrix {

namespace platform {
class TextField;
}

// The payment chooser. The entry object lays its view over the merchant's view; a row tap or cancel slides
// it down, takes the view away and reports once to the delegate. Main thread only.
class PaymentModalViewController : public platform::ViewController, public PaymentListViewDelegate {
public:
    void viewDidLoad() override {}
    void viewDidAppear(bool animated) override;
    void onCancelClicked(const std::shared_ptr<platform::Object>& sender);
    // The did-stop steps of the cancel and the row-tap slide-downs.
    void whenAnimationStop();
    void showDialog(const std::string& title, const std::string& message);
    void onPaymentTypeClicked(std::shared_ptr<PaymentScheme> scheme) override;
    void afterPaymentTypeClicked();
    void prepareForSegue(const std::shared_ptr<platform::StoryboardSegue>& segue, const std::any& sender) override;
    // Unwind action: the next appearance shows the response dialog instead of filling the list.
    void unwindToPaymentInfo(const std::shared_ptr<platform::StoryboardSegue>& segue);
    bool textFieldShouldReturn(const std::shared_ptr<platform::View>& textField);

    // One showing of the chooser ends in one slide-down and one report: taps after the first are ignored.
    // A new showing (the list of a new payment) takes taps again and reloads the rows when they are on
    // screen; a slide-down left from an earlier showing then reports nothing.
    void beginShowing();
    // Ends the showing without a report: the view leaves its superview and a pending slide-down is dropped.
    void withdraw();
    // Whether a tap has started the slide-down of this showing.
    bool isSlidingDown() const { return slidingDown_; }

    std::shared_ptr<platform::ActivityIndicatorView> onActivityIndicator() const { return onActivityIndicator_.lock(); }
    void setOnActivityIndicator(const std::shared_ptr<platform::ActivityIndicatorView>& v) { onActivityIndicator_ = v; }
    std::shared_ptr<platform::View> containerView() const { return containerView_.lock(); }
    void setContainerView(const std::shared_ptr<platform::View>& view) { containerView_ = view; }
    const std::shared_ptr<PaymentListViewController>& containerViewController() const { return containerViewController_; }
    void setContainerViewController(std::shared_ptr<PaymentListViewController> c) { containerViewController_ = std::move(c); }
    std::shared_ptr<PaymentModalViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PaymentModalViewDelegate>& delegate) { delegate_ = delegate; }
    bool fromUnwind() const { return fromUnwind_; }
    void setFromUnwind(bool value) { fromUnwind_ = value; }
    const std::shared_ptr<PaymentResponse>& paymentResponse() const { return paymentResponse_; }
    void setPaymentResponse(std::shared_ptr<PaymentResponse> response) { paymentResponse_ = std::move(response); }
    const std::shared_ptr<PaymentScheme>& selectedPaymentScheme() const { return selectedPaymentScheme_; }
    void setSelectedPaymentScheme(std::shared_ptr<PaymentScheme> scheme) { selectedPaymentScheme_ = std::move(scheme); }
    const std::shared_ptr<PaymentSchemeList>& paymentTypes() const { return paymentTypes_; }
    void setPaymentTypes(std::shared_ptr<PaymentSchemeList> list) { paymentTypes_ = std::move(list); }

private:
    // Moves the view down by its own height in 0.3 s, then runs the step.
    void slideDown(void (PaymentModalViewController::*didStop)());
    void finishReport();

    bool slidingDown_ = false;
    std::uint64_t showing_ = 0;

    std::weak_ptr<platform::ActivityIndicatorView> onActivityIndicator_;
    std::weak_ptr<platform::View> containerView_;
    std::shared_ptr<PaymentListViewController> containerViewController_;
    std::weak_ptr<PaymentModalViewDelegate> delegate_;
    bool fromUnwind_ = false;
    std::shared_ptr<PaymentResponse> paymentResponse_;
    std::shared_ptr<PaymentScheme> selectedPaymentScheme_;
    std::shared_ptr<PaymentSchemeList> paymentTypes_;
};

}  // namespace obrix
