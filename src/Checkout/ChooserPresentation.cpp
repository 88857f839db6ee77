/*
 * Slides the payment type chooser up over the lower half of the merchant's view. The work is
 * queued to the main queue, where the payment is checked again before the controller is set up,
 * linked with the payment and animated. One controller, made at the first successful build, serves
 * later showings too.
 */
#include "Checkout/ChooserPresentation.h"

#include <string>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Model/Service/PaymentRequestManager.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Geometry.h>
#include <obrix/Platform/UI/View.h>
#include <obrix/Util/Logger.h>

#include "Checkout/MainStoryboard.h"
#include "Checkout/OfferedServices.h"
#include "Checkout/Payment.h"
#include "Controllers/PaymentModalViewController.h"
#include "Platform/UI/Storyboard.h"
#include "Util/Describe.h"

namespace obrix {

using platform::Rect;

void ChooserPresentation::show(PaymentRequestManager& entry) {
    // The queued block keeps the entry alive until it runs, but holds the payment weakly so that
    // waiting does not prolong it.
    auto self = entry.shared_from_this();
    std::weak_ptr<Payment> weakPayment = entry.payment_;
    platform::MainQueue::async([self, weakPayment] {
        auto payment = weakPayment.lock();
        // By the time the block runs, the payment may have gone, been replaced or left the
        // choosing stage; nothing is shown then.
        if (!payment || payment != self->payment_ || payment->stage != Payment::Stage::Choosing) return;
        build(*self, payment);
    });
}

void ChooserPresentation::build(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment) {
    auto storyboard = MainStoryboard::load(entry.storyboard_, MainStoryboard::Lookup::ByIdentifier);
    // A scene of another class makes the cast give null, which ends in the failure below.
    if (!paymentViewController && storyboard)
        paymentViewController = std::dynamic_pointer_cast<PaymentModalViewController>(
            storyboard->instantiateViewControllerWithIdentifier("PaymentModal"));
    auto chooser = paymentViewController;
    auto merchant = entry.viewController_;
    if (!chooser || !merchant) {
        // Without its scenes the chooser cannot be shown; say so rather than leave the payer waiting.
        entry.failPayment(payment, Payment::openingError(ErrorEntry::MissingInput));
        return;
    }
    Logger::printLog(LogLevel::General, "PaymentViewController = " + describe(chooser.get()));
    Logger::printLog(LogLevel::General,
        "PaymentViewController payment types = " + OfferedServices::describeList(entry.availableSchemes_));
    // Set at each showing, because the reused controller still holds the delegate and types of the
    // previous one.
    chooser->setDelegate(entry.shared_from_this());
    chooser->setPaymentTypes(entry.availableSchemes_);
    chooser->beginShowing();
    payment->chooser = chooser;
    Payment::shownInChooser() = payment;
    slideIn(chooser->view(), merchant->view());
}

void ChooserPresentation::slideIn(const std::shared_ptr<platform::View>& chooserView,
                                  const std::shared_ptr<platform::View>& merchantView) {
    const Rect merchantBounds = merchantView->bounds();
    chooserView->setFrame(Rect(0, 0, merchantBounds.width(), merchantBounds.height()));
    Rect frame = chooserView->frame();
    // Starts just below the visible area, before the view is added, so it does not flash at the
    // top. With a merchant view 800 high, the chooser goes from y = 800 to y = 400 and keeps its
    // full height.
    chooserView->setFrame(Rect(frame.x(), merchantView->bounds().height(), frame.width(), frame.height()));
    merchantView->addSubview(chooserView);
    Logger::printLog(LogLevel::General, "viewController size = " + std::to_string(merchantView->subviews().size()));
    platform::View::animateWithDuration(0.3, [chooserView, merchantView, frame] {
        chooserView->setFrame(Rect(frame.x(), merchantView->frame().height() / 2, frame.width(), frame.height()));
    });
}

}  // namespace obrix
