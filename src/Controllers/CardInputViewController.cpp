/*
 * Runs the card form: it guides the payer through number, month, year and security code, submits
 * the encrypted card and reports one outcome. Field callbacks move the focus and recheck the form,
 * and onConfirmClicked() validates, locks the form and starts the request. Its answer leads either
 * to the OTP page or to returnWithPaymentResult(), which dismisses the form and then calls the
 * modal delegate. Answers may come off the main thread, so overlay, segue and dismissal go through
 * the main queue in the order they were queued. The outlets are cleared last, which is why the
 * helpers accept null fields.
 */
#include "Controllers/CardInputViewController.h"

#include <glib.h>

#include <cstdio>
#include <utility>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Model/Messages/Response/DebitCreditResponse.h>
#include <obrix/Model/Service/ServiceType.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Color.h>
#include <obrix/Util/Logger.h>

#include "CardEntry/Model/AmericanExpress.h"
#include "CardEntry/Model/CardValidationResult.h"
#include "CardEntry/Model/Expiry.h"
#include "CardEntry/Model/MasterCard.h"
#include "CardEntry/Model/Visa.h"
#include "CardEntry/Services/CardTypeRegister.h"
#include "Controllers/OTPViewController.h"
#include "Model/Service/PaymentManager.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/AlertAction.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/StoryboardSegue.h"
#include "Platform/UI/TapGestureRecognizer.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Toolbar.h"
#include "Util/FrameworkBundle.h"
#include "Util/Util.h"


namespace obrix {

using platform::Color;
using platform::MainQueue;

double animatedValue = 0;
// Passed straight to setHidden by validateCard(): when true, the error labels stay hidden and only
// the text colour marks a wrong field.
bool isShowAlert = false;

namespace {

constexpr double kDim = 0.2;
// The distance the whole view rises for the keyboard in landscape.
constexpr double kKeyboardLift = 80;

std::shared_ptr<platform::Image> bundleImage(const std::string& name) {
    return platform::Image::imageNamed(name, frameworkClassBundle());
}

// A null list, a null scheme or one without a service type counts as no match.
bool hasServiceType(const std::shared_ptr<PaymentSchemeList>& schemes, const std::string& type) {
    if (!schemes) return false;
    for (const auto& scheme : *schemes)
        if (scheme && scheme->serviceType() && scheme->serviceType()->name() == type) return true;
    return false;
}

template <class Field>
bool isA(const std::shared_ptr<platform::TextField>& field) {
    // Tells the fields apart by class rather than by outlet, so it does not depend on the outlets
    // still being set. Null gives false.
    return dynamic_cast<const Field*>(field.get()) != nullptr;
}

void colour(const std::shared_ptr<platform::TextField>& field, std::shared_ptr<Color> color) {
    if (field) field->setTextColor(std::move(color));
}

void focus(const std::shared_ptr<platform::TextField>& field) {
    if (field) field->becomeFirstResponder();
}

}  // namespace

void CardInputViewController::viewDidLoad() {
    platform::requireMainThread();
    ViewController::viewDidLoad();
    Logger::printLog(LogLevel::General, "[CardInputController] - didLoad");
    auto self = sharedAs<CardInputViewController>();
    auto number = cardNumberTextField();
    auto month = monthInputTextField();
    auto year = yearInputTextField();
    auto cvc = cvcInputTextField();

    const std::vector<std::shared_ptr<StylizedTextField>> fields = {number, month, year, cvc};
    if (number) number->setTextColorBase(Color::darkGrayColor());
    colour(month, Color::darkGrayColor());
    colour(year, Color::darkGrayColor());
    colour(cvc, Color::darkGrayColor());
    for (const auto& field : fields) {
        if (!field) continue;
        field->layer().setBorderColor(Color::darkGrayColor());
        field->layer().setBorderWidth(0.5);
        field->layer().setCornerRadius(8);
    }

    if (number) {
        number->setCardNumberSeparator("-");
        number->setNumberInputTextFieldDelegate(self);
    }
    for (const std::shared_ptr<DetailInputText>& detail : {std::shared_ptr<DetailInputText>(month),
                                                           std::shared_ptr<DetailInputText>(year),
                                                           std::shared_ptr<DetailInputText>(cvc)})
        if (detail) detail->setCardInfoTextFieldDelegate(self);

    // Emptying a field sends the focus back one field.
    std::weak_ptr<CardInputViewController> weak = self;
    // The outlet is passed as a member function and called when the callback runs, so it finds the
    // field as it is then. The form is captured weakly, because the fields keep these callbacks
    // and would otherwise keep the form alive.
    auto focusBackTo = [weak](auto outlet) {
        return [weak, outlet](const std::shared_ptr<StylizedTextField>&) {
            if (auto form = weak.lock()) focus(((*form).*outlet)());
        };
    };
    // The number is the first field, so there is nowhere to go back to.
    if (number) number->setDeleteBackwardCallback([](const std::shared_ptr<StylizedTextField>&) {});
    if (month) month->setDeleteBackwardCallback(focusBackTo(&CardInputViewController::cardNumberTextField));
    if (year) year->setDeleteBackwardCallback(focusBackTo(&CardInputViewController::monthInputTextField));
    if (cvc) cvc->setDeleteBackwardCallback(focusBackTo(&CardInputViewController::yearInputTextField));

    updateCardImage(number);
    for (const auto& logo : cardImageViews_)
        if (logo) logo->setAlpha(kDim);

    // Only the types this payment accepts are recognised.
    auto schemes = PaymentManager::sharedInstance()->getPaymentScheme();
    // One service type can stand for two brands: a payment that accepts only the card type
    // registers Visa and MasterCard, so an American Express number is not among the accepted ones.
    // Without schemes the list stays empty.
    CardTypeRegister::CardTypeList accepted;
    if (schemes) {
        for (const auto& scheme : *schemes) {
            const std::string type = scheme && scheme->serviceType() ? scheme->serviceType()->name() : "";
            if (type == entryOf(ServiceTypeEntry::Card)) {
                accepted.push_back(std::make_shared<Visa>());
                accepted.push_back(std::make_shared<MasterCard>());
            } else if (type == entryOf(ServiceTypeEntry::CardAmex)) {
                accepted.push_back(std::make_shared<AmericanExpress>());
            }
        }
    }
    if (number) number->setCardTypeRegister(std::make_shared<CardTypeRegister>(accepted));

    const bool card = hasServiceType(schemes, entryOf(ServiceTypeEntry::Card));
    const bool amex = hasServiceType(schemes, entryOf(ServiceTypeEntry::CardAmex));
    auto first = firstImageView();
    auto second = secondImageView();
    auto third = thirdImageView();
    // The logos fill the slots from the left: Visa, MasterCard and then Amex when both types are
    // accepted, the first two for cards alone, and otherwise Amex in the first slot. The brand
    // members must point at the slot that shows their picture, because updateCardImage() brightens
    // through them.
    if (card) {
        if (first) first->setImage(bundleImage("visa"));
        if (second) second->setImage(bundleImage("mastercard"));
        visaImageView_ = first;
        masterImageView_ = second;
        if (amex) {
            if (third) third->setImage(bundleImage("amex"));
            amexImageView_ = third;
        }
    } else {
        if (first) first->setImage(bundleImage("amex"));
        amexImageView_ = first;
    }

    auto tap = std::make_shared<platform::TapGestureRecognizer>(self, &CardInputViewController::handleSingleTap);
    // Touches still reach the views below, so a tap on a button or field closes the keyboard and
    // does its own work too.
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);

    auto toolbar = std::make_shared<platform::Toolbar>();
    toolbar->sizeToFit();
    // The flexible space pushes Done to the trailing edge. Done shares the tap's handler, so both
    // ways of closing the keyboard behave alike.
    toolbar->setItems({platform::BarButtonItem::flexibleSpace(),
                       platform::BarButtonItem::withSystemItem(platform::BarButtonSystemItemDone, self,
                                                               &CardInputViewController::handleSingleTap)});
    for (const auto& field : fields)
        if (field) field->setInputAccessoryView(toolbar);

    willShowErrorTxt(false);
}

void CardInputViewController::willShowErrorTxt(bool show) {
    for (const auto& label : {cardNbrErrorTxt(), expiryDtErrorTxt(), cvvErrorTxt()})
        if (label) label->setHidden(!show);
}

void CardInputViewController::viewDidAppear(bool animated) {
    platform::requireMainThread();
    ViewController::viewDidAppear(animated);
    Logger::printLog(LogLevel::General, "[CardInputController] - view did appear");
    // Focus is set before the checks; if one of them fails, the form is dismissed anyway.
    focus(cardNumberTextField());
    // The exits wait for this callback because a form cannot be dismissed properly while it is
    // still being presented. The first failed check decides the error.
    if (!paymentDelegate_) return leaveWith(ErrorEntry::MissingInput);
    if (!Util::isConnected()) return leaveWith(ErrorEntry::NoConnection);
}

// Called on the main thread it clears at once; from another thread it queues itself and clears on
// the second pass. Code that runs later must expect these outlets to be null.
void CardInputViewController::removeResources() {
    // The answer's handlers call this on the request queue; the outlets are read on the main thread, so the
    // clearing waits its turn there, after the exit or the hand-over already queued.
    if (!MainQueue::isMainThread()) {
        auto self = sharedAs<CardInputViewController>();
        // The captured pointer keeps the form alive until the clearing has run.
        MainQueue::async([self] {
            if (self) self->removeResources();
        });
        return;
    }
    cardImage_.reset();
    cardNumberTextField_.reset();
    cvcInputTextField_.reset();
    firstImageView_.reset();
}

void CardInputViewController::viewWillAppear(bool animated) {
    platform::requireMainThread();
    ViewController::viewWillAppear(animated);
    Logger::printLog(LogLevel::General, "[CardInputController] - viewWillAppear");
    if (auto navigation = navigationController()) navigation->navigationBar()->setTranslucent(true);
    auto self = sharedAs<CardInputViewController>();
    if (!self) return;
    // The observers capture the form weakly, so the notification center's blocks do not keep it
    // alive.
    std::weak_ptr<CardInputViewController> weak = self;
    auto center = platform::NotificationCenter::defaultCenter();
    center->removeObserver(self);  // one observation per notification, also after a second appearance
    center->addObserver(
        self,
        [weak](const std::shared_ptr<platform::Notification>& n) {
            if (auto form = weak.lock()) form->keyboardWillShow(n);
        },
        platform::KeyboardWillShowNotification, nullptr);
    center->addObserver(
        self,
        [weak](const std::shared_ptr<platform::Notification>& n) {
            if (auto form = weak.lock()) form->keyboardWillHide(n);
        },
        platform::KeyboardWillHideNotification, nullptr);
}

void CardInputViewController::viewWillDisappear(bool animated) {
    platform::requireMainThread();
    ViewController::viewWillDisappear(animated);
    // Ends both keyboard observations, so a form that is covered or gone does not move for another
    // page's keyboard. viewWillAppear() sets them up again.
    if (auto self = sharedAs<CardInputViewController>()) platform::NotificationCenter::defaultCenter()->removeObserver(self);
}

void CardInputViewController::keyboardWillShow(const std::shared_ptr<platform::Notification>&) {
    Logger::printLog(LogLevel::General, "[CardInputController] - Keyboard Show");
    // In portrait the form stays where it is and keyboardLift_ stays 0, so the matching hide moves
    // nothing either.
    if (!platform::DeviceOrientationIsLandscape(platform::Device::currentDevice()->orientation())) return;
    animatedValue = kKeyboardLift;
    if (keyboardLift_ > 0) return;  // already up for the keyboard on screen
    // Remembers what to undo. In landscape a view at y 0 goes to -80; a second show stops above,
    // and the hide brings it back to 0.
    keyboardLift_ = kKeyboardLift;
    animateViewMoving(true, kKeyboardLift);
}

void CardInputViewController::keyboardWillHide(const std::shared_ptr<platform::Notification>&) {
    view()->endEditing(true);
    Logger::printLog(LogLevel::General, "[CardInputController] - keyboardWillHide");
    // The device may have turned since the show: undo what the show moved, no more and no less.
    if (keyboardLift_ <= 0) return;
    const double lift = keyboardLift_;
    // Cleared before the move, so a second hide finds nothing left to undo.
    keyboardLift_ = 0;
    animateViewMoving(false, lift);
}

void CardInputViewController::animateViewMoving(bool up, double value) {
    // The y axis points down, so moving up subtracts: a value of 80 gives an offset of -80.
    const double offset = up ? -value : value;
    // The line for -80.000000 takes 52 characters; snprintf would cut a longer one at 95 rather
    // than overrun the buffer.
    char line[96];
    std::snprintf(line, sizeof line, "[CardInputController] - animateViewMoving %f", offset);
    Logger::printLog(LogLevel::General, line);
    platform::View::beginAnimations(std::string("animateView"), nullptr);
    // When the keyboard hides while the view is still rising, the new movement starts from where
    // the view is on screen instead of jumping.
    platform::View::setAnimationBeginsFromCurrentState(true);
    platform::View::setAnimationDuration(0.3);
    auto root = view();
    platform::Rect frame = root->frame();
    // The frame must change between begin and commit; outside them it would move without
    // animation.
    root->setFrame(platform::Rect(frame.x(), frame.y() + offset, frame.width(), frame.height()));
    platform::View::commitAnimations();
}

void CardInputViewController::handleSingleTap(const std::shared_ptr<platform::Object>&) { view()->endEditing(true); }

void CardInputViewController::numberInputTextFieldDidComplete(const std::shared_ptr<NumberInputTextField>&) {
    if (auto label = cardNbrErrorTxt()) label->setHidden(true);
    focus(monthInputTextField());
    // The security code field gets the detected brand before the payer reaches it, as the length
    // of the code depends on the brand.
    if (auto cvc = cvcInputTextField()) cvc->setCardType(detectedCardType());
}

void CardInputViewController::numberInputTextFieldDidChangeText(const std::shared_ptr<NumberInputTextField>& field) {
    updateCardImage(field);
}

void CardInputViewController::textFieldDidEnterValidInfo(const std::shared_ptr<platform::TextField>& textField,
                                                         const std::string&) {
    if (isA<MonthInputTextField>(textField)) {
        // Month and year turn dark together because validateCard() judges the expiry as a pair and
        // marks both when it is wrong.
        colour(monthInputTextField(), Color::darkGrayColor());
        colour(yearInputTextField(), Color::darkGrayColor());
        focus(yearInputTextField());
    } else if (isA<YearInputTextField>(textField)) {
        colour(yearInputTextField(), Color::darkGrayColor());
        focus(cvcInputTextField());
    } else if (isA<CVCInputTextField>(textField)) {
        colour(cvcInputTextField(), Color::darkGrayColor());
    }
    // Checks quietly after each valid field: expiry and code errors are not shown yet, as the
    // payer may not have come to those fields. Once the whole form is valid, the keyboard closes.
    if (validateCard(false)) view()->endEditing(true);
}

void CardInputViewController::textFieldDidEnterPartiallyValidInfo(const std::shared_ptr<platform::TextField>& textField,
                                                                  const std::string&) {
    // Clears the error colour while the payer is still correcting a field. The focus stays, as the
    // entry is not complete.
    if (isA<MonthInputTextField>(textField) || isA<YearInputTextField>(textField)) {
        colour(monthInputTextField(), Color::darkGrayColor());
        colour(yearInputTextField(), Color::darkGrayColor());
    } else if (isA<CVCInputTextField>(textField)) {
        colour(cvcInputTextField(), Color::darkGrayColor());
    }
}

// Surplus input changes neither focus nor colours here.
void CardInputViewController::textFieldDidEnterOverflowInfo(const std::shared_ptr<platform::TextField>&,
                                                            const std::string&) {}

void CardInputViewController::updateCardImage(const std::shared_ptr<NumberInputTextField>& field) {
    auto registry = field ? field->cardTypeRegister() : nullptr;
    // Without a field or a register the type is null, which is treated as an unknown card below.
    auto type = registry ? registry->CardTypeFind(field->cardNumber()) : nullptr;
    auto unknown = cardImage();
    if (unknown) unknown->setImage(bundleImage("Unknown"));
    // Everything is dimmed before one logo is brightened, so the logo of an earlier brand does not
    // stay lit when the number changes.
    for (const auto& logo : cardImageViews_)
        if (logo) logo->setAlpha(kDim);
    if (unknown) unknown->setAlpha(0);
    inValidCard_ = false;
    // A type without a name is treated like no type at all.
    const std::string name = type && type->name() ? *type->name() : "Unknown";
    auto brighten = [](const std::shared_ptr<platform::ImageView>& logo) {
        if (logo) logo->setAlpha(1);
    };
    if (name == "Visa") {
        brighten(visaImageView_);
    } else if (name == "Master") {
        brighten(masterImageView_);
    } else if (name == "Amex") {
        brighten(amexImageView_);
    } else {
        // Any name but the three above blocks the submission in onConfirmClicked(). The
        // placeholder picture appears only for "Unknown"; another named brand leaves all logos
        // dim.
        inValidCard_ = true;
        if (name == "Unknown" && unknown) unknown->setAlpha(1);
    }
}

void CardInputViewController::onConfirmClicked(const std::shared_ptr<platform::Object>&) {
    platform::requireMainThread();
    // One submission per form, however the action is reached: the overlay only stops the button.
    if (submitted_) return;
    // Shows every wrong field, unlike the quiet check during typing. The form stays open and
    // submitted_ stays false, so the payer can correct and confirm again.
    if (!validateCard(true)) return showAlertDialog("Card Error", "Please provide valid card Info");
    if (inValidCard_) {
        showAlertDialog("Card Error", "Current card is not supported yet");
        if (auto label = cardNbrErrorTxt()) label->setHidden(true);
        return;
    }
    // Set before any request starts, and no path below clears it: each outcome goes on to the OTP
    // page or dismisses the form.
    submitted_ = true;
    // Keeps the payer from tapping Back while the request is under way.
    setNavigationBarLocked(true);
    auto self = sharedAs<CardInputViewController>();
    // The overlay holds the form and the form holds the overlay, so the reference must be dropped
    // on every way out, or neither would be freed.
    loadingView_ = std::make_shared<LoadingView>(self);
    loadingView_->startAnimate();

    auto number = cardNumberTextField();
    auto cvc = cvcInputTextField();
    auto month = monthInputTextField();
    auto year = yearInputTextField();
    auto manager = PaymentManager::sharedInstance();
    auto encrypted = manager->encryptCreditInfo(number ? number->rawValue() : "", cvc ? cvc->text() : "",
                                                paymentDelegate_);
    // A present but empty result means that encryption failed, so the form leaves before any
    // payment request is made.
    if (encrypted && encrypted->empty()) {
        leaveWith(ErrorEntry::EncryptionFailed);
        removeResources();
        // The overlay goes with the dismissed form; the reference goes too, as the overlay holds the form.
        MainQueue::async([self] { self->loadingView_.reset(); });
        return;
    }
    Expiry expiry(month ? std::optional<std::string>(month->text()) : std::nullopt,
                  year ? std::optional<std::string>(year->text()) : std::nullopt);
    const auto parts = expiry.components();
    char monthText[24];
    char yearText[24];
    // The month is padded to two digits and the year is written as it is: month 3 and year 2027
    // give "03" and "2027". A 64-bit number takes at most 20 characters with its sign, so 24 is
    // enough for both.
    std::snprintf(monthText, sizeof monthText, "%02lld", static_cast<long long>(parts.month));
    std::snprintf(yearText, sizeof yearText, "%lld", static_cast<long long>(parts.year));
    manager->make3DSPayment(
        paymentType_, std::string(), std::string(monthText), std::string(yearText), std::string(), encrypted,
        [self](std::shared_ptr<Payment3DResponse> answer) { self->onSubmissionAnswer(answer); },
        [self](std::shared_ptr<QUARNError> error) { self->onSubmissionFailure(error); });
}

void CardInputViewController::onSubmissionAnswer(const std::shared_ptr<Payment3DResponse>& answer) {
    // Queued first, so the overlay is gone before the segue or the dismissal starts.
    tearDownOverlay();
    if (answer && answer->acs()) {
        std::shared_ptr<ACSData> acs;
        // If the data is of another kind, acs stays null and the OTP page still opens, without ACS
        // data.
        if (auto data = std::get_if<std::shared_ptr<ACSData>>(&answer->data())) acs = *data;
        auto self = sharedAs<CardInputViewController>();
        // The sender must be exactly a std::shared_ptr<ACSData>, because prepareForSegue() looks
        // for that type in the std::any.
        MainQueue::async([self, acs] { self->performSegueWithIdentifier("showOTPSegue", acs); });
        removeResources();
        return;
    }
    std::optional<std::string> txnRes;
    if (answer) {
        if (auto bytes = std::get_if<Bytes>(&answer->data())) {
            std::string text(bytes->begin(), bytes->end());
            // The body is passed on as text only when it is valid UTF-8. Otherwise the value is
            // absent, while the hmac and key id still go through. An empty body is valid and gives
            // an empty text, not an absent one.
            if (g_utf8_validate_len(text.data(), text.size(), nullptr)) txnRes = std::move(text);
        }
    }
    // A null answer also goes out as a result, with all three values absent.
    auto result = std::make_shared<DebitCreditResponse>(answer ? answer->hmac() : std::nullopt, txnRes,
                                                        answer ? answer->keyId() : std::nullopt);
    returnWithPaymentResult(result, nullptr);
    removeResources();
}

void CardInputViewController::onSubmissionFailure(const std::shared_ptr<QUARNError>& error) {
    tearDownOverlay();
    // Only the error is set; the delegate tells failure from success by which of the two pointers
    // it gets.
    returnWithPaymentResult(nullptr, error);
    removeResources();
}

void CardInputViewController::tearDownOverlay() {
    auto self = sharedAs<CardInputViewController>();
    // The check for an overlay is made inside the queued step, on the main thread where the
    // overlay is created and dropped. A second call finds null and does nothing.
    MainQueue::async([self] {
        if (self->loadingView_) {
            self->loadingView_->stopAnimate();
            self->loadingView_->removeFromParentViewController();
        }
        // Breaks the cycle between form and overlay.
        self->loadingView_.reset();
    });
}

void CardInputViewController::setNavigationBarLocked(bool locked) {
    auto navigation = navigationController();
    if (!navigation) return;
    auto bar = navigation->navigationBar();
    bar->setUserInteractionEnabled(!locked);
    // The tint changes only on locking; unlocking gives back the touches alone.
    if (locked) bar->setTintColor(Color::lightGrayColor());
}

// Null when there is no number field, no register or no matching type, so a non-null type also
// proves that the number field exists.
std::shared_ptr<CardType> CardInputViewController::detectedCardType() const {
    auto number = cardNumberTextField();
    auto registry = number ? number->cardTypeRegister() : nullptr;
    return registry ? registry->CardTypeFind(number->cardNumber()) : nullptr;
}

// Runs all three checks without stopping at the first failure, so every wrong field can be marked
// in one pass. A wrong number is marked in either mode, but expiry and code only with showAll. If
// the number is right and the other two are wrong, false gives no label and true gives two; both
// return false.
bool CardInputViewController::validateCard(bool showAll) {
    // Hides the messages of the previous check first, so a corrected field loses its label.
    willShowErrorTxt(false);
    auto number = cardNumberTextField();
    auto month = monthInputTextField();
    auto year = yearInputTextField();
    auto cvc = cvcInputTextField();
    auto expiry = std::make_shared<Expiry>(month ? std::optional<std::string>(month->text()) : std::nullopt,
                                           year ? std::optional<std::string>(year->text()) : std::nullopt);
    auto type = detectedCardType();
    if (!type) return false;  // without its number field the form has nothing to check

    bool valid = true;
    // Anything other than exactly valid counts as wrong, including a number that is only partly
    // typed.
    if (type->validateOpt(number->cardNumber()) != CardValidationFlag::valid) {
        valid = false;
        colour(number, number->invalidColor());
        if (auto label = cardNbrErrorTxt()) label->setHidden(isShowAlert);
    }
    if (type->validateExpiryOpt(expiry) != CardValidationFlag::valid) {
        valid = false;
        if (showAll) {
            if (year) colour(year, year->invalidColor());
            if (month) colour(month, month->invalidColor());
            if (auto label = expiryDtErrorTxt()) label->setHidden(isShowAlert);
        }
    }
    if (type->validateCVCOpt(cvc ? cvc->text() : "") != CardValidationFlag::valid) {
        valid = false;
        if (showAll) {
            if (cvc) colour(cvc, cvc->invalidColor());
            if (auto label = cvvErrorTxt()) label->setHidden(isShowAlert);
        }
    }
    return valid;
}

void CardInputViewController::returnWithPaymentResult(std::shared_ptr<PaymentResponse> result,
                                                      std::shared_ptr<QUARNError> error) {
    auto self = sharedAs<CardInputViewController>();
    if (!self) return;
    // left_ is read and set in this queued step on the main thread, so two exits from different
    // threads cannot both pass the test.
    MainQueue::async([self, result, error] {
        // One outcome per form: a second exit (a Back tap while the form slides away) reports nothing.
        if (self->left_) return;
        self->left_ = true;
        self->dismissViewControllerAnimated(true, [self, result, error] {
            // Called after the dismissal has finished, so the delegate can present something of
            // its own. The captured form stays alive until then.
            if (self->modalViewDelegate_) self->modalViewDelegate_->onPaymentResult(result, error);
        });
    });
}

void CardInputViewController::showAlertDialog(const std::string& title, const std::string& message) {
    auto alert = platform::AlertController::alertControllerWithTitle(title, message, platform::AlertControllerStyleAlert);
    // The action has no handler: it closes the alert and leaves the form with what was typed.
    alert->addAction(platform::AlertAction::actionWithTitle("Continue", platform::AlertActionStyleCancel, nullptr));
    presentViewController(alert, true, nullptr);
}

void CardInputViewController::prepareForSegue(const std::shared_ptr<platform::StoryboardSegue>& segue,
                                              const std::any& sender) {
    if (!segue || segue->identifier() != "showOTPSegue") return;
    // A destination of another class is left untouched and gets neither the data nor the delegate.
    auto page = std::dynamic_pointer_cast<OTPViewController>(segue->destinationViewController());
    if (!page) return;
    // The pointer form of any_cast gives null for a sender of another type instead of throwing,
    // and the page then gets null data.
    const auto* acs = std::any_cast<std::shared_ptr<ACSData>>(&sender);
    page->setAcsData(acs ? *acs : nullptr);
    // The OTP page reports to the same delegate, so the final outcome reaches it without passing
    // through this form.
    page->setModalViewDelegate(modalViewDelegate_);
}

// Leaving counts as an outcome: the delegate hears the PayerLeft error, unless the form has
// already reported another.
void CardInputViewController::onBackClicked(const std::shared_ptr<platform::Object>&) { leaveWith(ErrorEntry::PayerLeft); }

void CardInputViewController::unwindCardInputView(const std::shared_ptr<platform::StoryboardSegue>&) {
    // Dismisses without animation and without calling the delegate, unlike the other exits.
    dismissViewControllerAnimated(false, [] {});
}

// The form's own exits share the stage and the action and differ only in the error. They go
// through returnWithPaymentResult(), so the rule of one outcome per form covers them too.
void CardInputViewController::leaveWith(ErrorEntry error) {
    returnWithPaymentResult(nullptr, tableError(StageEntry::CardPayment, ActionEntry::One, error));
}

}  // namespace obrix
