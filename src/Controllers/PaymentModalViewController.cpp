/*
 * Runs the payment chooser from appearing to reporting the payer's choice. Once on screen it hands
 * the schemes to the embedded list; a tapped row or Cancel then slides the view down, and only
 * when that animation ends is the view removed, the delegate told and the shared state reset. The
 * slidingDown_ flag admits one choice per showing, and the showing_ counter cancels an animation
 * step that belongs to an earlier showing.
 */
#include "Controllers/PaymentModalViewController.h"

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Util/Logger.h>

#include "Model/Error/ErrorCodeHandler.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/StoryboardSegue.h"
#include "Util/Describe.h"

namespace obrix {

using platform::Rect;

void PaymentModalViewController::viewDidAppear(bool animated) {
    platform::requireMainThread();
    platform::ViewController::viewDidAppear(animated);
    Logger::printLog(LogLevel::General,
        "[PaymentModalViewController] FROM UNWIND = " + std::to_string(fromUnwind_ ? 1 : 0));
    // After an unwind this appearance shows only the dialog. The flag is cleared at once, so the
    // next appearance shows the list again.
    if (fromUnwind_) {
        showDialog("Payment Response", paymentResponse_ ? "Response : " + describe(paymentResponse_.get())
                                                        : "Txn response not found");
        fromUnwind_ = false;
        return;
    }
    // Stays null until prepareForSegue has seen the embedded list.
    if (containerViewController_) {
        if (auto indicator = onActivityIndicator()) indicator->stopAnimating();
        containerViewController_->showServiceList(paymentTypes_);
    }
}

// Moves the chooser out of sight, then runs the given step. The flag goes up before the animation
// starts, so a second tap during the 0.3 seconds is dropped.
void PaymentModalViewController::slideDown(void (PaymentModalViewController::*didStop)()) {
    auto self = sharedAs<PaymentModalViewController>();
    auto chooserView = view();
    slidingDown_ = true;
    platform::View::beginAnimations(std::nullopt, nullptr);
    platform::View::setAnimationDuration(0.3);
    // The animation keeps the chooser until its did-stop step has run.
    platform::View::setAnimationDelegate(self);
    // The counter is captured by value. If it was 3 at the start and withdraw raises it to 4, the
    // late step sees the difference and reports nothing.
    platform::View::setAnimationDidStopSelector([self, didStop, showing = showing_] {
        if (showing != self->showing_) return;  // the chooser was withdrawn or shown anew meanwhile
        ((*self).*didStop)();
    });
    Rect frame = chooserView->frame();
    // Only y changes: a chooser 667 high moves to y 667, below a parent of the same height.
    chooserView->setFrame(Rect(frame.x(), chooserView->bounds().height(), frame.width(), frame.height()));
    platform::View::commitAnimations();
}

void PaymentModalViewController::onCancelClicked(const std::shared_ptr<platform::Object>&) {
    platform::requireMainThread();
    if (slidingDown_) return;
    slideDown(&PaymentModalViewController::whenAnimationStop);
}

// The report comes before finishReport, which empties the shared list, so the delegate still finds
// the schemes during its call. The clean-up runs even when the delegate is gone.
void PaymentModalViewController::whenAnimationStop() {
    view()->removeFromSuperview();
    if (auto target = delegate())
        target->onPaymentSchemeFetched(tableError(StageEntry::OpeningPayment, ActionEntry::One, ErrorEntry::PayerLeft));
    finishReport();
}

void PaymentModalViewController::onPaymentTypeClicked(std::shared_ptr<PaymentScheme> scheme) {
    platform::requireMainThread();
    if (slidingDown_) return;
    Logger::printLog(LogLevel::General, "[PaymentModalViewController] onPaymentTypeClicked");
    // Kept in a field because the step after the animation takes no arguments.
    selectedPaymentScheme_ = std::move(scheme);
    slideDown(&PaymentModalViewController::afterPaymentTypeClicked);
}

void PaymentModalViewController::afterPaymentTypeClicked() {
    view()->removeFromSuperview();
    auto target = delegate();
    Logger::printLog(LogLevel::General, "[PaymentModalViewController] delegate is " + describe(target.get()));
    if (target) {
        Logger::printLog(LogLevel::General, "[PaymentModalViewController] onPaymentSelected called");
        target->onPaymentSelected(selectedPaymentScheme_);
    }
    finishReport();
}

void PaymentModalViewController::finishReport() {
    // The list is shared with the entry object and the table: emptying it empties theirs.
    if (paymentTypes_) paymentTypes_->clear();
    containerView_.reset();
    slidingDown_ = false;
}

// Starts a new showing and expects paymentTypes_ to be set already. A chooser that has already
// appeared gets its rows here; otherwise viewDidAppear supplies them.
void PaymentModalViewController::beginShowing() {
    platform::requireMainThread();
    ++showing_;
    slidingDown_ = false;
    selectedPaymentScheme_.reset();
    if (containerViewController_ && appearanceState() == platform::AppearanceState::Appeared)
        containerViewController_->showServiceList(paymentTypes_);
}

// Takes the chooser away without telling the delegate. Raising the counter disarms a slide still
// under way, and viewIfLoaded avoids building a view just to remove it.
void PaymentModalViewController::withdraw() {
    platform::requireMainThread();
    ++showing_;
    slidingDown_ = false;
    if (auto shown = viewIfLoaded()) shown->removeFromSuperview();
}

void PaymentModalViewController::showDialog(const std::string& title, const std::string& message) {
    auto alert = platform::AlertController::alertControllerWithTitle(title, message, platform::AlertControllerStyleAlert);
    alert->addAction(platform::AlertAction::actionWithTitle("Continue", platform::AlertActionStyleCancel, nullptr));
    presentViewController(alert, true, nullptr);
}

// Runs for the embedded list; other segues and other destination types are ignored.
void PaymentModalViewController::prepareForSegue(const std::shared_ptr<platform::StoryboardSegue>& segue,
                                                 const std::any&) {
    if (!segue || segue->identifier() != "paymentList") return;
    auto list = std::dynamic_pointer_cast<PaymentListViewController>(segue->destinationViewController());
    if (!list) return;
    containerViewController_ = list;
    list->setDelegate(sharedAs<PaymentModalViewController>());
}

// Only records the return, since the dialog can be presented once the chooser is on screen again.
void PaymentModalViewController::unwindToPaymentInfo(const std::shared_ptr<platform::StoryboardSegue>&) {
    fromUnwind_ = true;
}

bool PaymentModalViewController::textFieldShouldReturn(const std::shared_ptr<platform::View>& textField) {
    if (textField) textField->resignFirstResponder();
    return true;
}

}  // namespace obrix
