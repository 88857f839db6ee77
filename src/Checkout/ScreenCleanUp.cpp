/*
 * Collects the views laid on one merchant view, removes them, then decides whether the chooser and
 * the offered services go too. Views are gathered before removal and count only if the merchant's
 * view is their direct parent. The releases at the end run even when that view is gone.
 */
#include "Checkout/ScreenCleanUp.h"

#include <string>
#include <vector>

#include <obrix/Model/Service/PaymentRequestManager.h>
#include <obrix/Platform/UI/View.h>
#include <obrix/Platform/UI/ViewController.h>
#include <obrix/Util/Logger.h>

#include "Checkout/Payment.h"
#include "Controllers/PaymentModalViewController.h"
#include "CustomView/LoadingView.h"
#include "Util/Describe.h"

namespace obrix {

void ScreenCleanUp::run(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment,
                        const std::shared_ptr<Payment>& latest) {
    const auto& presenting = entry.viewController();
    auto view = payment ? payment->merchantView.lock() : (presenting ? presenting->view() : nullptr);
    if (view) {
        Logger::printLog(LogLevel::General, "original Size =  " + std::to_string(originalSize));
        std::vector<std::shared_ptr<platform::View>> ours;
        if (payment) {
            payment->stopOverlay();
            for (const auto& weak : payment->added)
                if (auto added = weak.lock(); added && added->superview() == view) ours.push_back(added);
            payment->added.clear();
        }
        const auto& loadingView = entry.loadingView();
        if (loadingView && loadingView->isViewLoaded() && loadingView->viewIfLoaded()->superview() == view)
            ours.push_back(loadingView->viewIfLoaded());
        auto chooser = payment ? payment->chooser.lock() : nullptr;
        if (chooser && Payment::shownInChooser().lock() == payment) {
            if (auto shown = chooser->viewIfLoaded(); shown && shown->superview() == view) ours.push_back(shown);
            chooser->withdraw();
        }
        for (const auto& added : ours) {
            // The parent is checked again, so a view listed twice, or taken off since it was
            // gathered, is not removed a second time.
            if (added->superview() != view) continue;
            Logger::printLog(LogLevel::General, "viewController ASD = " + describe(added.get()));
            added->removeFromSuperview();
        }
        Logger::printLog(LogLevel::General,
            "viewController after remove size = " + std::to_string(view->subviews().size()));
    }
    // The chooser stays while it shows another entry object's payment.
    auto shownFor = Payment::shownInChooser().lock();
    // It goes when it shows for no payment, for an ended one, for this one or for any other of
    // this entry object's.
    if (!shownFor || !shownFor->open() || shownFor == payment || shownFor->owner.lock().get() == &entry) {
        paymentViewController.reset();
        Payment::shownInChooser().reset();
    }
    // The list is emptied in place because the chooser works on the same object; an older
    // payment's clean-up leaves the newest payment's services alone.
    if (entry.availableSchemes() && (!payment || payment == latest)) entry.availableSchemes()->clear();
}

}  // namespace obrix
