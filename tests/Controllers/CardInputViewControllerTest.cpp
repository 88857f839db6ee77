/*
 * Drives the card entry form end to end, from the merchant's payment request through typed keys
 * and taps to the report the merchant's delegate receives, against a sandbox gateway. A Row
 * describes one payment: the merchant, the card typed, the check's refusal if there is one, and
 * the expected outcome. CardForm holds the shared steps, which run in a fixed order: choose the
 * card service, wait for the form, fill it, tap pay, then check the single report and what the
 * gateway received. CardRoad runs the table of rows through one test body, while the other tests
 * take the same steps one at a time to look at focus, keyboard moves, 3-D Secure, replaced
 * payments and logging. Global state such as isShowAlert and the device orientation outlives a
 * test, so TearDown puts it back.
 */
#include "support/EntryObjectSupport.h"

#include <unistd.h>

#include <filesystem>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Model/Messages/Response/DebitCreditResponse.h>
#include <obrix/Platform/UI/Picture.h>
#include <obrix/Platform/UI/ViewTreeDump.h>

#include "Controllers/CardInputViewController.h"
#include "Controllers/OTPViewController.h"
#include "support/ThreeDSecureTestSupport.h"
#include "Model/Service/PaymentManager.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Toolbar.h"
#include "support/LogCapture.h"
#include "support/TestTime.h"
#include "support/SecretWatch.h"


namespace obrix::test {
namespace {

using platform::Color;

// What the payer types into each field; an empty text leaves the field alone.
struct Card {
    // The number is given as bare digits, though the field shows it grouped with dashes. The year
    // has two digits: expectEnd puts "20" in front, so "30" has to reach the gateway as "2030".
    std::string number, month, year, cvc;
};

const Card kVisa{SandboxGateway::Cards::approved, "12", "30", "123"};

// The codes are compared only for a Failure and signedResult is read only for a Result, so the
// factories below leave the unused part at its default.
struct Outcome {
    enum Kind { Result, Failure } kind;
    std::string responseCode, actionCode;
    bool signedResult = true;  // a result with the gateway's hmac and KeyId headers
};
// With signedResult false, expectOneReport skips the signature and key comparison altogether; it
// does not demand that they are absent.
Outcome result(bool signedResult = true) { return {Outcome::Result, "", "", signedResult}; }
Outcome failure(std::string code, std::string action) { return {Outcome::Failure, std::move(code), std::move(action)}; }
// The report for a payer who leaves by Back. Rows with a refusal expect it too, since a refused
// payer ends the payment that way.
Outcome back() { return failure("2300-69006", "1"); }

// Where the entry check fails: which labels show and which fields turn red after the pay tap.
struct Refusal {
    std::string alert;  // the alert's message
    // Labels and colours are separate flags because they can differ: with isShowAlert set, the
    // labels stay hidden while the fields still turn red.
    bool numberShown = false, expiryShown = false, cvcShown = false;
    // expiryRed stands for two fields at once, as the month and the year are expected to change
    // colour together.
    bool numberRed = false, expiryRed = false, cvcRed = false;
};

// One payment as a table entry. The rows are written with designated initialisers, which must
// follow the order of these members, so moving a member means reordering the rows as well.
struct Row {
    std::string name;
    SandboxGateway::Merchant merchant;
    Card card;
    Outcome outcome;
    std::optional<Refusal> refusal = std::nullopt;  // refused before anything is sent; the payer then taps Back
    bool showAlertSet = false;       // the merchant app sets isShowAlert
    bool viaChooser = true;          // a single-service merchant gets the form without a row
    // Zero means the payment ends before anything is submitted although the entry check passed.
    // Rows with a refusal leave this at 1, so the refusal has to be looked at as well.
    int sends = 1;  // card submissions that reach the gateway (a followed redirect reaches it twice)
};

// GoogleTest finds this overload by the type of its argument and names the row in its messages;
// without it the parameter would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Compares the colours by value. Comparing the pointers would ask for the same colour object,
// which is not what the tests are about.
bool isRed(const std::shared_ptr<platform::TextField>& field) {
    return *field->textColor() == *Color::redColor();
}

class CardForm : public EntryObjectTest {
protected:
    // The 3-D Secure page's web engine keeps its data in a private folder, and its processes end with the suite.
    static void SetUpTestSuite() {
        // Runs ahead of the base set-up, so the private folders are in place before the base class
        // starts anything.
        privateUserFolders();
        EntryObjectTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        // The base class tears down first; the count after it then covers only processes that
        // outlived the suite.
        EntryObjectTest::TearDownTestSuite();
        EXPECT_TRUE(webEngineProcessesEnd()) << "web engine processes left: " << webEngineProcessCount();
    }

    // A failed ASSERT leaves a test at once, possibly with the form on screen, the device turned
    // or isShowAlert set. All three are undone here, the form without animation so that it is gone
    // before the base class tears down.
    void TearDown() override {
        isShowAlert = false;
        platform::Device::currentDevice()->setOrientation(platform::DeviceOrientationPortrait);
        if (auto nav = presentedNavigation()) nav->dismissViewControllerAnimated(false, nullptr);
        EntryObjectTest::TearDown();
    }

    // Gives null both when nothing is presented and when what is presented is no navigation
    // controller, so callers need only the one check.
    std::shared_ptr<platform::NavigationController> presentedNavigation() const {
        return std::dynamic_pointer_cast<platform::NavigationController>(merchant->presentedViewController());
    }
    // Looks at the root of the stack, not its top: while the 3-D Secure page lies over the form,
    // this still finds the form.
    std::shared_ptr<CardInputViewController> presentedForm() const {
        auto nav = presentedNavigation();
        return nav ? std::dynamic_pointer_cast<CardInputViewController>(nav->rootViewController()) : nullptr;
    }

    // The payer starts a payment and taps the card row of the chooser.
    void chooseCard(const SandboxGateway::Merchant& m, bool viaChooser = true,
                    const std::function<void()>& beforeTap = nullptr) {
        // The entry object gets the delegate as it stands at this moment, so a test that wants
        // another delegate, or none, has to change the member before it calls this.
        entry = PaymentRequestManager::create(delegate);
        send(entry, m);
        // With a single service there is no chooser to wait for or tap; beforeTap is not called on
        // this path either.
        if (!viaChooser) return;
        ASSERT_TRUE(runUntil([&] { return chooserInPlace(); })) << "the chooser shows";
        ASSERT_FALSE(chooserRows().empty());
        ASSERT_TRUE(chooserRows().front() == "Credit Card" || chooserRows().front() == "Amex") << chooserRows().front();
        // Runs while the chooser is up and the form is not, the place for a change that the form
        // should meet but the chooser should not.
        if (beforeTap) beforeTap();
        // A failing ASSERT leaves only this helper, not the test. The caller notices because no
        // form turns up afterwards.
        ASSERT_TRUE(window->tapView(chooserCell(0))) << "the payer taps Credit Card";
    }

    // Waits until the form is on screen with the focus in its number field.
    std::shared_ptr<CardInputViewController> waitForForm() {
        // Set anew on each poll. The result of runUntil is not looked at, so after a timeout the
        // caller gets what the last poll saw, which is null if no form was presented.
        std::shared_ptr<CardInputViewController> form;
        runUntil([&] {
            form = presentedForm();
            // Both the form and the navigation controller that brings it in have to be done; a tap
            // during the slide-in could miss its target.
            return form && form->appearanceState() == platform::AppearanceState::Appeared &&
                   !merchant->presentedViewController()->isBeingPresented();
        });
        return form;
    }

    // ASSERT cannot be used in a function that returns a value, so a missing form is recorded here
    // and null is returned. Callers therefore assert on the result before they use it.
    std::shared_ptr<CardInputViewController> openForm(const SandboxGateway::Merchant& m, bool viaChooser = true) {
        chooseCard(m, viaChooser);
        auto form = waitForForm();
        EXPECT_TRUE(form) << platform::viewTreeDescription(window);
        return form;
    }

    // Null when nothing has the focus, which the tests take as a closed keyboard, and also when
    // the focus is on something other than a text field.
    std::shared_ptr<platform::TextField> focused() const {
        return std::dynamic_pointer_cast<platform::TextField>(window->firstResponder());
    }

    // Types into the field as a payer does: a tap on it unless it has the focus, then key after key into
    // whichever field has the focus.
    void typeInto(const std::shared_ptr<platform::TextField>& field, const std::string& text) {
        if (text.empty() || !field) return;
        // A completed field passes the focus on by itself, so often the next field is already
        // active. The tap is needed when the previous entry was left incomplete: after "4111" the
        // number field keeps the focus and the month has to be tapped.
        if (!field->isFirstResponder()) {
            ASSERT_TRUE(window->tapView(field));
        }
        // The focus is looked up again for each key, because a key may complete a field and move
        // it. Holding on to the first field would hide such a move and type into the wrong place.
        for (char c : text) {
            auto target = focused();
            ASSERT_TRUE(target) << "no field has the focus";
            target->typeText(std::string(1, c));
        }
    }

    // The order is that of the form, number to security code, so that the automatic focus moves
    // lead into the field that is filled next.
    void fill(const std::shared_ptr<CardInputViewController>& form, const Card& card) {
        typeInto(form->cardNumberTextField(), card.number);
        typeInto(form->monthInputTextField(), card.month);
        typeInto(form->yearInputTextField(), card.year);
        typeInto(form->cvcInputTextField(), card.cvc);
    }

    // The tap goes through the window and not straight to the button, so anything lying over the
    // button stops it as it would stop a finger.
    void tapPay(const std::shared_ptr<CardInputViewController>& form) {
        ASSERT_TRUE(window->tapView(form->confirmButton())) << platform::viewTreeDescription(window);
    }
    void tapBack(const std::shared_ptr<CardInputViewController>& form) {
        ASSERT_TRUE(window->tapView(form->navigationController()->navigationBar()->backButton()));
    }

    // Done on the fields' toolbar above the keyboard.
    void tapKeyboardDone(const std::shared_ptr<CardInputViewController>& form) {
        // The toolbar is reached through the number field whichever field has the focus. Done is
        // its last item.
        auto toolbar = std::dynamic_pointer_cast<platform::Toolbar>(form->cardNumberTextField()->inputAccessoryView());
        ASSERT_TRUE(toolbar);
        // A toolbar item is tapped by position: its frame is asked from the toolbar and the centre
        // of that frame is the point to hit.
        auto place = toolbar->frameForItem(toolbar->items().back());
        ASSERT_TRUE(place);
        // The frame is in the toolbar's own coordinates while tapAtPoint is a call on the window,
        // so the point is converted first; a null target view stands for the window.
        ASSERT_TRUE(window->tapAtPoint(toolbar->convertPointToView(platform::Point{place->midX(), place->midY()}, nullptr)))
            << "Done";
    }

    // Finds the alert as soon as it is on top, even while it is still coming in. Wait for
    // alertInPlace before tapping one of its buttons.
    std::shared_ptr<platform::AlertController> shownAlert() const {
        return std::dynamic_pointer_cast<platform::AlertController>(window->topViewController());
    }
    // The alert over the form has come in and takes taps.
    bool alertInPlace() const {
        auto alert = shownAlert();
        return alert && alert->appearanceState() == platform::AppearanceState::Appeared && !alert->isBeingPresented();
    }
    // Nothing is presented over the form any more.
    bool alertGone() const {
        // Asks for the form's navigation controller to be still presented, so this stays false if
        // the form itself left along with the alert.
        auto shown = merchant->presentedViewController();
        return shown && !shown->presentedViewController();
    }

    // Waits until the form's view stands where its last keyboard move put it, with no move running.
    ::testing::AssertionResult formAtRest(const std::shared_ptr<CardInputViewController>& form) const {
        // A view's frame jumps to its target when an animation starts, while presentationFrame
        // follows what is on screen. Tests can therefore read the target at once but have to wait
        // here before they tap something that moves.
        auto root = form->view();
        auto still = [&] {
            return platform::View::runningAnimations().empty() && root->presentationFrame() == root->frame();
        };
        if (runUntil(still, 3s)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the form still moves: shows at y " << root->presentationFrame().y()
                                             << ", bound for y " << root->frame().y();
    }

    // The payer starts the row's payment and opens the card form.
    std::shared_ptr<CardInputViewController> openFormFor(const Row& row) {
        // Clears what the gateway recorded, so that lastReceived and its count speak of this
        // payment alone. isShowAlert is set before the form opens, and TearDown clears it.
        gateway_->resetInspection();
        isShowAlert = row.showAlertSet;
        return openForm(row.merchant, row.viaChooser);
    }
    void expectEnd(std::shared_ptr<CardInputViewController> form, const Row& row);
    void expectEndAtFirstAppearance(const Row& row, bool noMerchantDelegate, bool offline);
    void expectPayCalledTwiceSendsOnce(const Row& row);

    // The road's end: exactly one report, and the merchant's screen as it was.
    void expectOneReport(const Outcome& expected, const SandboxGateway::Merchant& m) {
        // The long limit leaves room for slow gateway answers, followed redirects and the issuer's
        // page; a payment that ends quickly does not wait it out.
        ASSERT_TRUE(runUntil([&] { return delegate->calls() > 0; }, 40s)) << platform::viewTreeDescription(window);
        // The first report alone proves little, as a duplicate could follow a moment later. The
        // quiet time gives it the chance to show itself before the count is compared with 1.
        expectQuietFor(600ms, [&] { return delegate->calls() > 1; });  // no second report
        ASSERT_EQ(delegate->calls(), 1u);
        EXPECT_TRUE(delegate->allOnMainThread);
        // Counts the views on the merchant's screen, so a chooser or an overlay left behind is
        // noticed even if the form itself has gone.
        EXPECT_EQ(merchantSubviews(), static_cast<std::size_t>(originalSize)) << platform::viewTreeDescription(window);
        EXPECT_FALSE(merchant->presentedViewController()) << "the form left with its navigation controller";
        if (expected.kind == Outcome::Failure) {
            // Just one call was counted, so one failure also means that no result came with it.
            ASSERT_EQ(delegate->failures.size(), 1u) << "a result came instead";
            EXPECT_EQ(delegate->failures[0]->responseCode(), expected.responseCode);
            EXPECT_EQ(delegate->failures[0]->actionCode(), expected.actionCode);
            return;
        }
        // Reading failures[0] in the message is fine: the message is built only if the assertion
        // fails, and then the single report was a failure.
        ASSERT_EQ(delegate->results.size(), 1u) << "a failure came instead: "
                                                << delegate->failures[0]->responseCode().value_or("") << "/"
                                                << delegate->failures[0]->actionCode().value_or("");
        auto response = std::dynamic_pointer_cast<DebitCreditResponse>(delegate->results[0]);
        ASSERT_TRUE(response);
        ASSERT_TRUE(response->txnRes());
        // The expected signature is computed over the answer's text exactly as the delegate got
        // it, with the merchant's secret. If the text were parsed and written out again on the
        // way, it would no longer match.
        if (expected.signedResult) {
            EXPECT_EQ(response->hmac(), SandboxGateway::hmacFor(*response->txnRes(), m.secret)) << "the gateway's signature";
            EXPECT_EQ(response->keyId(), m.keyId);
        }
    }

    // Kept as a member because some tests go on using it after the form is open: to set a delegate
    // late, to send a second request or to deliver a report. chooseCard replaces it with each
    // payment.
    std::shared_ptr<PaymentRequestManager> entry;
};

// Adds only the parameter; the steps come from CardForm, whose definitions below can be shared
// with the single tests.
class CardRoad : public CardForm, public ::testing::WithParamInterface<Row> {};

// Applies the named gateway behaviour to the card submission, so the steps before it run as usual.
SandboxGateway::Merchant pan(const std::string& scenario) { return SandboxGateway::scenario(scenario, "pan"); }

// After pay: exactly one report, what reached the gateway, and the form let go.
void CardForm::expectEnd(std::shared_ptr<CardInputViewController> form, const Row& row) {
    // The form is taken by value and moved in by the callers, which makes this parameter the
    // test's last hold on it. A caller that keeps a copy would make the release check at the end
    // fail.
    expectOneReport(row.outcome, row.merchant);

    // Null if nothing was submitted since the record was last cleared, which is how a refused or
    // aborted payment is told from a sent one.
    auto sent = gateway_->lastReceived("panSubmit");
    // A refused row still has sends at its default of 1, so the number alone would wrongly expect
    // a submission.
    const bool expectSent = !row.refusal && row.sends > 0;
    ASSERT_EQ(!sent.is_null(), expectSent) << sent.dump();
    if (!expectSent) return;
    EXPECT_FALSE(form->loadingView()) << "the overlay is let go";
    // A followed redirect delivers the same card twice and counts 2; a duplicate pay action would
    // show here as one more than the row allows.
    EXPECT_EQ(sent["count"], row.sends);
    EXPECT_EQ(sent["cardNo"], row.card.number) << "the digits alone";
    EXPECT_EQ(sent["cvv"], row.card.cvc);
    // The number and the code are checked in the gateway's view above; the other members are read
    // from the request body itself.
    auto body = nlohmann::json::parse(sent["body"].get<std::string>());
    EXPECT_EQ(body["expiryMonth"], row.card.month);
    EXPECT_EQ(body["expiryYear"], "20" + row.card.year);
    // The empty texts have to be there as members. A missing one would read as null here, which is
    // not equal to an empty text.
    EXPECT_EQ(body["name"], "");
    EXPECT_EQ(body["consumerEmail"], "");
    EXPECT_EQ(body["paymentMode"], "CC");
    // The weak pointer watches the form without keeping it alive. After the reset the run loop
    // gets up to three seconds, since animations or queued work may hold the form a little longer.
    std::weak_ptr<CardInputViewController> gone = form;
    form.reset();
    EXPECT_TRUE(runUntil([&] { return gone.expired(); }, 3s)) << "nothing holds the form after it left";
}

// The form leaves at its first appearance, before the payer can type.
void CardForm::expectEndAtFirstAppearance(const Row& row, bool noMerchantDelegate, bool offline) {
    // noMerchantDelegate creates the entry object without a delegate; offline takes the network
    // away between the chooser and the form. In both cases nothing is typed, so waiting for a
    // usable form would be wrong.
    gateway_->resetInspection();
    isShowAlert = row.showAlertSet;
    // Keeps hold of the recording delegate while the member is null, so that the report can still
    // be collected once it is set on the entry object.
    auto late = delegate;
    if (noMerchantDelegate) delegate = nullptr;
    chooseCard(row.merchant, true, [&] {
        // Changed only when the chooser is already up, so the steps before it still have a
        // network. Names ending in .invalid are reserved and do not resolve.
        if (offline) Settings::shared().probeHost = "probe.does-not-resolve.invalid";
    });
    // Takes the form as soon as it is presented. waitForForm asks for a completed appearance, and
    // this form may be on its way out by then.
    ASSERT_TRUE(runUntil([&] { return presentedForm() != nullptr; }, 5s));
    auto form = presentedForm();
    delegate = late;
    // The merchant app sets its delegate late: the report goes to the one set when it is delivered.
    entry->setPaymentDelegate(delegate);
    // The form keeps what it was handed when it was opened: setting the delegate on the entry
    // object afterwards does not change the form's own pointer.
    EXPECT_EQ(form->paymentDelegate() == nullptr, noMerchantDelegate);
    expectOneReport(row.outcome, row.merchant);
    EXPECT_TRUE(gateway_->lastReceived("panSubmit").is_null());
}

// The pay action reached twice in a row, not through the button, which the overlay guards.
void CardForm::expectPayCalledTwiceSendsOnce(const Row& row) {
    auto form = openFormFor(row);
    ASSERT_TRUE(form);
    fill(form, row.card);
    // The two calls follow each other without the run loop turning in between, so no answer can
    // arrive between them and the form itself has to ignore the second one. The count in expectEnd
    // must stay at 1.
    form->onConfirmClicked(form->confirmButton());
    form->onConfirmClicked(form->confirmButton());
    expectEnd(std::move(form), row);
}

// The common road for the table. A row with a refusal makes a detour through the alert and leaves
// by Back; the others go straight from pay to the report.
TEST_P(CardRoad, EndsWithOneReport) {
    const Row& row = GetParam();
    auto form = openFormFor(row);
    ASSERT_TRUE(form);
    fill(form, row.card);
    tapPay(form);

    if (row.refusal) {
        // No waiting here: the entry check runs within the tap, so the alert, the labels and the
        // colours are already set when tapPay returns.
        auto alert = shownAlert();
        ASSERT_TRUE(alert) << platform::viewTreeDescription(window);
        EXPECT_EQ(alert->title(), "Card Error");
        EXPECT_EQ(alert->message(), row.refusal->alert);
        const auto& r = *row.refusal;
        EXPECT_EQ(!form->cardNbrErrorTxt()->isHidden(), r.numberShown);
        EXPECT_EQ(!form->expiryDtErrorTxt()->isHidden(), r.expiryShown);
        EXPECT_EQ(!form->cvvErrorTxt()->isHidden(), r.cvcShown);
        EXPECT_EQ(isRed(form->cardNumberTextField()), r.numberRed);
        EXPECT_EQ(isRed(form->monthInputTextField()), r.expiryRed);
        // Month and year share one expectation, so a bad expiry has to mark both fields, even if
        // only one of them is at fault.
        EXPECT_EQ(isRed(form->yearInputTextField()), r.expiryRed);
        EXPECT_EQ(isRed(form->cvcInputTextField()), r.cvcRed);
        // The alert was found before its animation ended. Its button is tapped only once it stands
        // still.
        ASSERT_TRUE(runUntil([&] { return alertInPlace(); }, 5s)) << "the alert comes in";
        ASSERT_EQ(alert->actionButtons().size(), 1u);
        EXPECT_EQ(alert->actionButtons()[0]->currentTitle(), "Continue");
        ASSERT_TRUE(window->tapView(alert->actionButtons()[0]));
        ASSERT_TRUE(runUntil([&] { return alertGone(); }, 3s));
        expectQuietFor(400ms, [&] { return delegate->calls() > 0; });  // Continue ends nothing
        // Only emptiness is compared, because the field's text carries dashes and would not equal
        // the digits of the row.
        EXPECT_EQ(form->cardNumberTextField()->text().empty(), row.card.number.empty()) << "the entries stay";
        EXPECT_EQ(delegate->calls(), 0u);
        // A submission locks the bar. After a refusal it must still take taps, or the payer could
        // not go back.
        EXPECT_TRUE(form->navigationController()->navigationBar()->isUserInteractionEnabled());
        tapBack(form);
    }
    // Moved and not copied, so that expectEnd can check that nothing else holds the form.
    expectEnd(std::move(form), row);
}

TEST_F(CardForm, WithoutMerchantDelegateReportsToTheOneSetLate) {
    // The two flags at the end are noMerchantDelegate and offline. The entry object starts without
    // a delegate here, and the report must still arrive at the one set before it is delivered.
    expectEndAtFirstAppearance({.name = "no merchant delegate",
                                .merchant = SandboxGateway::merchant(),
                                .card = {},
                                .outcome = failure("2300-68001", "1")},
                               true, false);
}

TEST_F(CardForm, WithoutNetworkEndsAtTheFirstAppearance) {
    // The delegate is in place here and only the network is missing, so the code expected differs
    // from that of the missing delegate.
    expectEndAtFirstAppearance({.name = "no network",
                                .merchant = SandboxGateway::merchant(),
                                .card = {},
                                .outcome = failure("2300-69001", "1")},
                               false, true);
}

TEST_F(CardForm, BackTappedTwiceReportsOnce) {
    // The sends member keeps its default and plays no part, as this test calls expectOneReport and
    // checks the gateway's record itself.
    const Row row{.name = "back, tapped twice", .merchant = SandboxGateway::merchant(), .card = {}, .outcome = back()};
    auto form = openFormFor(row);
    ASSERT_TRUE(form);
    tapBack(form);
    // The second tap has to fall into the slide-away itself: earlier it would be the same moment
    // as the first, later there is no bar left to tap.
    auto slidingAway = [&] {
        auto nav = presentedNavigation();
        return nav && nav->isBeingDismissed();
    };
    ASSERT_TRUE(runUntil(slidingAway, 3s)) << "the form slides away";
    // A second tap while the form slides away reports nothing more.
    window->tapView(form->navigationController()->navigationBar()->backButton());
    expectOneReport(row.outcome, row.merchant);
    EXPECT_TRUE(gateway_->lastReceived("panSubmit").is_null());
}

TEST_F(CardForm, PaymentReplacedBeforePayLeavesNoServiceListToEncryptWith) {
    // The card is valid and has no refusal, so zero sends is what says that the payment ends
    // before the gateway is reached.
    const Row row{.name = "no service list to encrypt with",
                  .merchant = SandboxGateway::merchant(),
                  .card = kVisa,
                  .outcome = failure("2300-69004", "1"),
                  .sends = 0};
    auto form = openFormFor(row);
    ASSERT_TRUE(form);
    fill(form, row.card);
    // Another payment opened meanwhile has no service list yet: nothing to encrypt with.
    PaymentManager::sharedInstance()->setCheckOutInfoWithApiKey("other-merchant", "00",
                                                                R"({"msg":{"merchantTxnRef":"M-2"}})");
    // The entries still pass the check, so this tap gets beyond it and ends in a report, not in
    // the alert.
    tapPay(form);
    expectEnd(std::move(form), row);
}

TEST_F(CardForm, SecondTapOnPaySendsOnce) {
    // The answer takes two seconds, which keeps the submission open long enough for the further
    // taps below.
    const Row row{
        .name = "a second tap on pay sends once", .merchant = pan("delay-2"), .card = kVisa, .outcome = result()};
    auto form = openFormFor(row);
    ASSERT_TRUE(form);
    fill(form, row.card);
    tapPay(form);
    auto bar = form->navigationController()->navigationBar();
    // Read straight after the tap: the lock has to be in place before the run loop turns, or a
    // quick tap on Back could slip in.
    EXPECT_FALSE(bar->isUserInteractionEnabled()) << "the bar is locked while the card is submitted";
    EXPECT_EQ(*bar->tintColor(), *Color::lightGrayColor());
    ASSERT_TRUE(form->loadingView());
    // Whether the window hands this tap on is left open; what counts is that the gateway sees one
    // card, which expectEnd checks at the end.
    window->tapView(form->confirmButton());
    // Again once the card has reached the gateway, which answers two seconds later.
    ASSERT_TRUE(runUntil([&] { return !gateway_->lastReceived("panSubmit").is_null(); }, 10s))
        << "the card is on its way";
    window->tapView(form->confirmButton());
    // Had Back been taken here, the payment could end as left by the payer while the gateway goes
    // on to approve it.
    EXPECT_FALSE(window->tapView(bar->backButton())) << "Back takes no tap while the card is submitted";
    expectEnd(std::move(form), row);
}

TEST_F(CardForm, PayActionCalledTwiceSendsOnce) {
    // The slow answer keeps the first submission open well past the second call.
    expectPayCalledTwiceSendsOnce({.name = "the pay action called twice sends once",
                                   .merchant = pan("delay-2"),
                                   .card = kVisa,
                                   .outcome = result()});
}

TEST_F(CardForm, PayActionCalledTwiceWithAQuickDeclineSendsOnce) {
    // The same with an answer that comes soon, so that the end of the first submission follows
    // closely on the second call. The decline must be reported once and must not be followed by
    // another attempt.
    expectPayCalledTwiceSendsOnce({.name = "the pay action called twice, a quick decline, sends once",
                                   .merchant = SandboxGateway::merchant(),
                                   .card = {SandboxGateway::Cards::declined, "12", "30", "123"},
                                   .outcome = failure("SBX-05", "2")});
}

// A missing view and a view without a picture both give an empty name, so an unused logo place can
// stand in the table as an empty text.
std::string imageName(const std::shared_ptr<platform::ImageView>& view) {
    return view && view->image() ? view->image()->name() : "";
}

TEST_F(CardForm, SetUpShowsTheAcceptedTypesAndTheUnknownCard) {
    // The logos are listed by place, the flags by card type. The two are not the same: Amex takes
    // the third place beside Visa and MasterCard, but the first when it is the only service.
    struct Case {
        std::string name;
        SandboxGateway::Merchant merchant;
        bool viaChooser;
        std::vector<std::string> logos;  // first, second, third place
        bool cardAccepted, amexAccepted;
    };
    const std::vector<Case> cases = {
        {"card and Amex services", SandboxGateway::merchant(), true, {"visa", "mastercard", "amex"}, true, true},
        {"card service only", SandboxGateway::cardMerchant(), false, {"visa", "mastercard", ""}, true, false},
        {"Amex service only", {"sandbox-amex-merchant", "sandbox-amex-merchant-secret"}, false, {"amex", "", ""}, false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // expectOneReport wants exactly one call in all, so each round needs a delegate that has
        // counted nothing yet.
        delegate = std::make_shared<RecordingDelegate>();
        auto form = openForm(c.merchant, c.viaChooser);
        ASSERT_TRUE(form);
        // Comparing the three names as one list makes a failure show all places together, which
        // tells a shifted logo from a missing one.
        EXPECT_EQ((std::vector<std::string>{imageName(form->firstImageView()), imageName(form->secondImageView()),
                                            imageName(form->thirdImageView())}),
                  c.logos);
        // The outlets by type have to point at the very view of the place they occupy, and to be
        // null when the type is not accepted.
        EXPECT_EQ(form->visaImageView(), c.cardAccepted ? form->firstImageView() : nullptr);
        EXPECT_EQ(form->masterImageView(), c.cardAccepted ? form->secondImageView() : nullptr);
        EXPECT_EQ(form->amexImageView(),
                  !c.amexAccepted ? nullptr : c.cardAccepted ? form->thirdImageView() : form->firstImageView());
        // Before a digit is typed no type is recognised, so all logos are dim and the unknown card
        // is shown at full strength.
        for (const auto& logo : form->cardImageViews()) EXPECT_DOUBLE_EQ(logo->alpha(), 0.2);
        EXPECT_EQ(imageName(form->cardImage()), "Unknown");
        EXPECT_DOUBLE_EQ(form->cardImage()->alpha(), 1);
        EXPECT_TRUE(form->inValidCard());
        EXPECT_TRUE(form->cardNbrErrorTxt()->isHidden());
        EXPECT_TRUE(form->expiryDtErrorTxt()->isHidden());
        EXPECT_TRUE(form->cvvErrorTxt()->isHidden());
        EXPECT_TRUE(form->cardNumberTextField()->isFirstResponder());
        EXPECT_TRUE(form->navigationController()->navigationBar()->isTranslucent());
        // Naming the base type for each element gives the braced list a single type, whatever text
        // field class a getter returns.
        for (const std::shared_ptr<platform::TextField>& field :
             {std::shared_ptr<platform::TextField>(form->cardNumberTextField()),
              std::shared_ptr<platform::TextField>(form->monthInputTextField()),
              std::shared_ptr<platform::TextField>(form->yearInputTextField()),
              std::shared_ptr<platform::TextField>(form->cvcInputTextField())}) {
            EXPECT_EQ(*field->layer().borderColor(), *Color::darkGrayColor());
            EXPECT_DOUBLE_EQ(field->layer().borderWidth(), 0.5);
            EXPECT_DOUBLE_EQ(field->layer().cornerRadius(), 8);
            EXPECT_TRUE(std::dynamic_pointer_cast<platform::Toolbar>(field->inputAccessoryView()));
        }

        // Every logo dim but the number's type's, and the unknown card only when no accepted type matches.
        auto expectHighlight = [&](const std::shared_ptr<platform::ImageView>& bright) {
            // A null argument matches no logo. All are then expected at 0.2, the unknown card at 1
            // and the number as invalid.
            for (const auto& logo : form->cardImageViews()) EXPECT_DOUBLE_EQ(logo->alpha(), logo == bright ? 1 : 0.2);
            EXPECT_DOUBLE_EQ(form->cardImage()->alpha(), bright ? 0 : 1);
            EXPECT_EQ(form->inValidCard(), bright == nullptr);
        };
        auto number = form->cardNumberTextField();
        // One digit is enough to recognise Visa. For the Amex-only merchant visaImageView is null,
        // so the same line expects the unknown card to stay.
        number->typeText("4");
        expectHighlight(form->visaImageView());
        number->deleteBackward();
        expectHighlight(nullptr);
        // The mirror case: with Amex accepted these digits light its logo, and for the card-only
        // merchant amexImageView is null, so no logo may light up.
        for (char digit : std::string("3782")) number->typeText(std::string(1, digit));
        expectHighlight(form->amexImageView());

        // Each round ends its payment, so the next one starts from the plain merchant screen.
        tapBack(form);
        expectOneReport(back(), c.merchant);
    }
}

TEST_F(CardForm, FocusMovesForwardAsFieldsCompleteAndBackAsTheyEmpty) {
    auto form = openForm(SandboxGateway::merchant());
    ASSERT_TRUE(form);
    auto number = form->cardNumberTextField();
    auto month = form->monthInputTextField();
    auto year = form->yearInputTextField();
    auto cvc = form->cvcInputTextField();
    // Both helpers look up the focus for each key and use it unchecked, so they may be called only
    // while a field has it.
    auto typeKeys = [&](const std::string& keys) {
        for (char c : keys) focused()->typeText(std::string(1, c));
    };
    auto deleteKeys = [&](int times) {
        for (int i = 0; i < times; ++i) focused()->deleteBackward();
    };

    // Fifteen digits, one short of a Visa number. The sixteenth completes it, and only then does
    // the focus move to the month.
    typeKeys("411111111111111");
    EXPECT_EQ(focused(), number) << "an incomplete number keeps the focus";
    typeKeys("1");
    EXPECT_EQ(number->text(), "4111-1111-1111-1111");
    EXPECT_EQ(focused(), month);
    typeKeys("1");
    EXPECT_EQ(focused(), month) << "1 may begin 10 to 12";
    typeKeys("2");
    EXPECT_EQ(focused(), year);
    typeKeys("3");
    EXPECT_EQ(focused(), year);
    typeKeys("0");
    EXPECT_EQ(focused(), cvc);
    // One digit typed and deleted again leaves the security code empty, and that moves the focus
    // back. The year still holds "30", so it takes two more deletions to leave it, and two more
    // for the month's "12".
    typeKeys("1");
    deleteKeys(1);
    EXPECT_EQ(focused(), year) << "emptying the security code goes back to the year";
    deleteKeys(2);
    EXPECT_EQ(year->text(), "");
    EXPECT_EQ(focused(), month) << "emptying the year goes back to the month";
    deleteKeys(2);
    EXPECT_EQ(focused(), number) << "emptying the month goes back to the number";
    // The deletion that empties a field only moves the focus; it must not take a digit from the
    // field it arrives in.
    EXPECT_EQ(number->text(), "4111-1111-1111-1111") << "the number is kept";

    // A valid security code while the number is incomplete: the number turns red, the keyboard stays.
    deleteKeys(1);
    // The number now has fifteen digits and keeps the focus, so the month needs a tap. The keys
    // that follow are shared out by the automatic moves: "12" to the month, "30" to the year,
    // "123" to the security code.
    ASSERT_TRUE(window->tapView(month));
    typeKeys("1230123");
    EXPECT_EQ(focused(), cvc) << "the keyboard stays up";
    EXPECT_TRUE(isRed(number));
    EXPECT_FALSE(form->cardNbrErrorTxt()->isHidden());
    EXPECT_TRUE(form->expiryDtErrorTxt()->isHidden());
    // Expiry and code are valid here in any case; this makes sure that the check did not touch
    // their colours because of the number.
    EXPECT_FALSE(isRed(month)) << "expiry and security code are not coloured then";
    EXPECT_FALSE(isRed(cvc));

    // Completing the number, then a valid last field: no label, the keyboard closes.
    ASSERT_TRUE(window->tapView(number));
    typeKeys("1");
    // Completing the number leads to the month even though the month is already filled.
    EXPECT_EQ(focused(), month);
    ASSERT_TRUE(window->tapView(cvc));
    // The code "123" is complete, so its last digit is removed and typed again. That completes the
    // last field once more and sets off the check, this time with a full number.
    deleteKeys(1);
    typeKeys("3");
    EXPECT_FALSE(focused()) << "all entries valid: the keyboard closed";
    EXPECT_TRUE(form->cardNbrErrorTxt()->isHidden());
    EXPECT_TRUE(form->expiryDtErrorTxt()->isHidden());
    EXPECT_TRUE(form->cvvErrorTxt()->isHidden());

    tapBack(form);
    expectOneReport(back(), SandboxGateway::merchant());
}

TEST_F(CardForm, KeyboardMovesTheFormOnlyInLandscape) {
    // Set up before the form opens, because the first keyboard message is written while the form
    // comes in.
    LogCapture log;
    auto form = openForm(SandboxGateway::merchant());
    ASSERT_TRUE(form);
    auto root = form->view();
    // The keyboard is already up at this point. In portrait it does not move the form, so this is
    // the resting position all the same.
    const double restY = root->frame().y();
    auto tapDone = [&] { tapKeyboardDone(form); };
    EXPECT_TRUE(log.contains("[CardInputController] - Keyboard Show"));
    EXPECT_EQ(root->frame().y(), restY) << "portrait: the keyboard shows without moving the form";
    tapDone();
    EXPECT_FALSE(focused()) << "Done closes the keyboard";
    EXPECT_TRUE(log.contains("[CardInputController] - keyboardWillHide"));
    EXPECT_EQ(root->frame().y(), restY);

    platform::Device::currentDevice()->setOrientation(platform::DeviceOrientationLandscapeLeft);
    // Drops the messages of the portrait part, so the checks that follow can be met only by what
    // landscape writes.
    log.clear();
    ASSERT_TRUE(window->tapView(form->monthInputTextField()));
    // animatedValue is shared state that remembers how far the form went up, and the hide brings
    // it down by that amount.
    EXPECT_EQ(animatedValue, 80);
    EXPECT_EQ(root->frame().y(), restY - 80) << "landscape: up by 80";
    EXPECT_TRUE(log.contains("[CardInputController] - animateViewMoving -80.000000"));
    // Taken straight after the tap, while the move is still running. The newest animation is the
    // last in the list.
    auto running = platform::View::runningAnimations();
    ASSERT_FALSE(running.empty());
    EXPECT_EQ(running.back().identifier, "animateView");
    EXPECT_DOUBLE_EQ(running.back().duration, 0.3);
    EXPECT_TRUE(running.back().beginsFromCurrentState);
    // Changing fields is no new show. If it counted as one, the form would stand 160 above its
    // rest, not 80.
    ASSERT_TRUE(window->tapView(form->yearInputTextField()));
    EXPECT_EQ(root->frame().y(), restY - 80) << "moving between fields keeps the keyboard up";
    ASSERT_TRUE(formAtRest(form));
    // Turned to the other landscape while the keyboard is up: the hide still has to bring the form
    // down by the same 80.
    platform::Device::currentDevice()->setOrientation(platform::DeviceOrientationLandscapeRight);
    tapDone();
    EXPECT_EQ(root->frame().y(), restY) << "down by animatedValue";
    EXPECT_TRUE(log.contains("[CardInputController] - animateViewMoving 80.000000"));

    platform::Device::currentDevice()->setOrientation(platform::DeviceOrientationPortrait);
    // The Back button moves with the form, so the tap waits until the form has come to rest.
    ASSERT_TRUE(formAtRest(form));
    tapBack(form);
    expectOneReport(back(), SandboxGateway::merchant());
}

// Rotating the device while the keyboard is up: each hide puts the form back exactly where its show found it,
// over rounds, so the form never drifts.
TEST_F(CardForm, KeyboardHideUndoesItsShowWhateverTheOrientation) {
    using platform::DeviceOrientation;
    // The orientation at the show and at the hide are set apart, because the device can turn while
    // the keyboard is up.
    struct Round {
        const char* what;
        DeviceOrientation atShow, atHide;
        double lift;  // how far the show moves the form up
    };
    const auto landscape = platform::DeviceOrientationLandscapeLeft;
    const auto portrait = platform::DeviceOrientationPortrait;
    // The first case is repeated so that an error adds up: a hide that skipped its move in
    // portrait would leave the form 80 too high after one round, 160 after two and 240 after
    // three.
    const std::vector<Round> rounds = {
        {"shown in landscape, hidden in portrait (1)", landscape, portrait, 80},
        {"shown in landscape, hidden in portrait (2)", landscape, portrait, 80},
        {"shown in landscape, hidden in portrait (3)", landscape, portrait, 80},
        {"shown in portrait, hidden in landscape", portrait, landscape, 0},
        {"shown in landscape, hidden in the other landscape", landscape, platform::DeviceOrientationLandscapeRight, 80},
        {"shown and hidden in landscape", landscape, landscape, 80},
    };
    auto form = openForm(SandboxGateway::merchant());
    ASSERT_TRUE(form);
    auto root = form->view();
    auto tapDone = [&] { tapKeyboardDone(form); };
    // The form opens with the keyboard up. It is closed first, so that each round begins with a
    // show of its own.
    tapDone();
    ASSERT_TRUE(formAtRest(form));
    // Measured once, not per round, so a small shift left by one round is still visible in the
    // next.
    const double restY = root->frame().y();
    auto device = platform::Device::currentDevice();
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.what);
        device->setOrientation(round.atShow);
        ASSERT_TRUE(window->tapView(form->monthInputTextField()));
        // The frame already gives the target of the move, so it can be read before the animation
        // ends.
        EXPECT_EQ(root->frame().y(), restY - round.lift);
        ASSERT_TRUE(formAtRest(form));
        // The turn comes after the show has settled and before the hide; this order is what the
        // test is about.
        device->setOrientation(round.atHide);
        tapDone();
        EXPECT_FALSE(focused()) << "the keyboard closed";
        EXPECT_EQ(root->frame().y(), restY) << "back where the show found it";
        ASSERT_TRUE(formAtRest(form));
    }
    device->setOrientation(portrait);
    tapBack(form);
    expectOneReport(back(), SandboxGateway::merchant());
}

TEST_F(CardForm, PicturesOfTheFormEmptyFilledAndRefused) {
    // The process number keeps test runs that share the temporary folder from overwriting each
    // other's pictures.
    auto dir = std::filesystem::temp_directory_path() / ("obrix-card-form-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto form = openForm(SandboxGateway::merchant());
    ASSERT_TRUE(form);
    ASSERT_TRUE(formAtRest(form));
    std::vector<std::string> names = {"empty", "filled", "refused"};
    std::vector<std::optional<platform::Picture>> pictures;
    // A failing ASSERT leaves only this lambda and the test goes on. That is why the number of
    // pictures is checked before they are compared by index.
    auto snap = [&](const std::string& name) {
        auto path = (dir / (name + ".png")).string();
        ASSERT_TRUE(window->writePNGToFile(path));
        auto picture = platform::Picture::fromPNGFile(path);
        ASSERT_TRUE(picture) << name << " is a PNG";
        EXPECT_EQ(picture->width(), 375);
        EXPECT_EQ(picture->height(), 667);
        pictures.push_back(std::move(picture));
    };
    snap("empty");
    // The number is incomplete on purpose: the second picture shows typed entries, and the pay tap
    // after it brings up the refusal for the third.
    fill(form, {"4111", "12", "30", "123"});
    snap("filled");
    tapPay(form);
    ASSERT_TRUE(runUntil([&] { return alertInPlace(); }, 5s)) << "the alert comes in";
    snap("refused");
    ASSERT_EQ(pictures.size(), 3u);
    // Compares each pair once: empty with filled, empty with refused, filled with refused. One
    // differing pixel is enough, so the look of the form may change freely.
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t b = a + 1; b < 3; ++b)
            EXPECT_GT(pictures[a]->countDifferingPixels(*pictures[b]), 0u) << names[a] << " and " << names[b];
    ASSERT_TRUE(window->tapView(shownAlert()->actionButtons()[0]));
    ASSERT_TRUE(runUntil([&] { return alertGone(); }, 5s)) << "the alert goes";
    tapBack(form);
    expectOneReport(back(), SandboxGateway::merchant());
    // Reached only if no ASSERT failed on the way, so after such a failure the pictures remain for
    // a look.
    std::filesystem::remove_all(dir);
}

TEST_F(CardForm, ThreeDSecureAnswerHandsOverToThePageOnTheFormsStack) {
    const auto m = SandboxGateway::merchant();
    gateway_->resetInspection();
    auto form = openForm(m);
    ASSERT_TRUE(form);
    // Held separately, because the page is pushed onto this stack while the form stays beneath it.
    auto nav = form->navigationController();
    fill(form, {SandboxGateway::Cards::threeDSecure, "12", "30", "123"});
    tapPay(form);
    ASSERT_TRUE(runUntil([&] { return nav->topViewController() != form; }, 20s)) << "the page is pushed";
    auto page = std::dynamic_pointer_cast<OTPViewController>(nav->topViewController());
    ASSERT_TRUE(page) << "the storyboard's 3-D Secure page";
    // The form has to remain on the stack, since the page later unwinds to it.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(delegate->calls(), 0u) << "the page carries the payment now";
    EXPECT_FALSE(form->loadingView()) << "the overlay went first";
    // The form leaves the bar locked as it hands over; the page opens it again once it is ready
    // for a Back of its own.
    EXPECT_FALSE(nav->navigationBar()->isUserInteractionEnabled()) << "the bar stays locked";
    auto sent = gateway_->lastReceived("panSubmit");
    ASSERT_FALSE(sent.is_null());
    EXPECT_EQ(sent["count"], 1);
    ASSERT_TRUE(page->acsData());
    // Ties the page to this very submission: the md it carries has to be the random value sent
    // with the card.
    EXPECT_EQ(page->acsData()->md(), nlohmann::json::parse(sent["body"].get<std::string>())["txnRand"]);
    // Searching from position 0 backwards finds the text only at the start, so this is a test for
    // the prefix. A missing value has no such start and fails.
    EXPECT_EQ(page->acsData()->pareq().value_or("").rfind("SBXPAREQ-", 0), 0u);
    EXPECT_TRUE(page->modalViewDelegate()) << "the page reports on to the entry object";
    // This happens after the push, hence the wait. From here on the form's field getters give null
    // and must not be used.
    EXPECT_TRUE(runUntil([&] { return !form->cardNumberTextField(); }, 5s)) << "the form let go of its outlets";

    // The page ends by unwinding to the form, which goes without animation and reports nothing; the page
    // reports itself.
    ASSERT_TRUE(page->performSegueWithIdentifier("unwindCardInputView", std::any()));
    ASSERT_TRUE(runUntil([&] { return !merchant->presentedViewController(); }, 3s)) << "the form and the page went";
    expectQuietFor(400ms, [&] { return delegate->calls() > 0; });  // no report comes
    EXPECT_EQ(delegate->calls(), 0u) << "the unwind itself reports nothing";
    // The unwind was started by the test, so the page had nothing to report. The test reports in
    // its place, and this must arrive at the merchant as the one and only report.
    entry->onPaymentResult(nullptr, tableError(StageEntry::CardPayment, ActionEntry::One, ErrorEntry::PayerLeft));
    expectOneReport(back(), m);
    std::weak_ptr<OTPViewController> pageGone = page;
    std::weak_ptr<platform::WebView> webViewGone = page->webView();
    // The page is kept alive for this moment on purpose: work it started before leaving could
    // still lay an overlay.
    expectQuietFor(600ms, [&] { return page->loadingView() != nullptr; });  // no overlay comes
    EXPECT_FALSE(page->loadingView()) << "a page that left lays no overlay";
    // The page, the form and the stack are all let go, since the form or the stack might otherwise
    // keep the page alive through the test's own variables.
    page.reset();
    form.reset();
    nav.reset();
    EXPECT_TRUE(runUntil([&] { return pageGone.expired(); }, 5s)) << "nothing holds the page after it left";
    EXPECT_TRUE(runUntil([&] { return webViewGone.expired(); }, 5s)) << "nothing holds the web view after it left";
}

// A 3-D Secure card payment as a payer makes it: the chooser's row, the card typed, pay, then the issuer's page
// in the real web engine, where the payer types the password or taps Back in the bar.
TEST_F(CardForm, ThreeDSecurePaymentThroughTheIssuersPage) {
    struct Case {
        std::string name;
        std::optional<std::string> password;  // none: the payer taps Back on the page
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"right password", "123456", result()},
        {"wrong password", "000000", failure("SBX-3DN", "1")},
        {"back on the page", std::nullopt, back()},
    };
    const auto m = SandboxGateway::merchant();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new delegate for each case, as expectOneReport allows one call in all.
        delegate = std::make_shared<RecordingDelegate>();
        // Declared outside the inner block, so they can still be asked after the strong pointers
        // in it have gone.
        std::weak_ptr<OTPViewController> pageGone;
        std::weak_ptr<platform::WebView> webViewGone;
        {
            auto form = openForm(m);
            ASSERT_TRUE(form);
            auto nav = form->navigationController();
            auto bar = nav->navigationBar();
            fill(form, {SandboxGateway::Cards::threeDSecure, "12", "30", "123"});
            tapPay(form);
            ASSERT_TRUE(runUntil([&] { return nav->topViewController() != form; }, 20s)) << "the page is pushed";
            auto page = std::dynamic_pointer_cast<OTPViewController>(nav->topViewController());
            ASSERT_TRUE(page && page->webView());
            pageGone = page;
            webViewGone = page->webView();
            // The push only brings the view controller. The password field exists once the web
            // engine has loaded the issuer's page, so typing has to wait for this.
            ASSERT_TRUE(pageHolds(page->webView(), "document.getElementById('otp') !== null"))
                << "the issuer's page shows";
            // The page released the form's bar, which now carries the page's Back; the web view fills the page.
            ASSERT_TRUE(runUntil([&] { return bar->isUserInteractionEnabled(); }, 5s));
            EXPECT_EQ(*bar->tintColor(), *Color::blueColor());
            EXPECT_FALSE(bar->backButton()->isHidden());
            // The web view is expected to match the page's bounds in both directions, so no part
            // of the issuer's page is cut off by its frame.
            EXPECT_DOUBLE_EQ(page->webView()->frame().width(), page->view()->bounds().width());
            EXPECT_DOUBLE_EQ(page->webView()->frame().height(), page->view()->bounds().height());
            if (c.password) {
                ASSERT_TRUE(typePassword(page->webView(), *c.password));
            } else {
                ASSERT_TRUE(tapBarBack(window, bar, page->webView()));
            }
            expectOneReport(c.outcome, m);
        }
        // The helper's assertions do not end this test, so the number of results is checked again
        // before the first one is read.
        if (c.outcome.kind == Outcome::Result && delegate->results.size() == 1) {
            auto response = std::dynamic_pointer_cast<DebitCreditResponse>(delegate->results[0]);
            ASSERT_TRUE(response && response->txnRes());
            // The blank and the plus sign of the message come back as themselves.
            auto txn = nlohmann::json::parse(*response->txnRes());
            // In form encoding a blank is written as a plus sign, so one decoding too many would
            // turn this plus into a blank.
            EXPECT_EQ(txn["msg"]["respMsg"], "Approved (3-D Secure+OTP)");
            EXPECT_EQ(txn["msg"]["respCode"], "00");
        }
        EXPECT_TRUE(runUntil([&] { return pageGone.expired() && webViewGone.expired(); }, 5s))
            << "nothing holds the page or its web view after it left";
    }
    // Asked after the last case, when the pages are gone, so that no process outlives the web
    // views it served.
    EXPECT_TRUE(webEngineProcessesEnd()) << "web engine processes left: " << webEngineProcessCount();
}

// The merchant app sends again while the card it replaced is still being submitted: the old payment ends at
// once and its form goes, and the old submission's late answer does not pass for the newer payment's outcome.
TEST_F(CardForm, ANewerSendTakesTheOldFormAwayAndItsLateAnswerReachesNobody) {
    const auto slow = SandboxGateway::scenario("delay-2", "pan");
    // Serves as the signal for the old answer's arrival, which by design has no visible effect the
    // test could wait for.
    LogCapture log;
    auto form = openForm(slow);
    ASSERT_TRUE(form);
    fill(form, kVisa);
    tapPay(form);
    // The second request must meet a submission that is truly under way; sent earlier, it might
    // replace a payment that had not reached the gateway yet.
    ASSERT_TRUE(runUntil([&] { return !gateway_->lastReceived("panSubmit").is_null(); }, 10s)) << "the card is on its way";
    // Uses the same entry object, which is what makes this a replacement and not a second,
    // separate payment.
    send(entry, slow);
    ASSERT_TRUE(runUntil([&] { return delegate->calls() > 0; }, 5s));
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0]->responseCode(), "2100-68001") << "the replaced payment ends at once";
    // No waiting here: the form has to be gone by the time the report is delivered.
    EXPECT_FALSE(merchant->presentedViewController()) << "and its form goes with it";
    ASSERT_TRUE(runUntil([&] { return chooserShown(); }, 20s)) << "the newer payment's chooser shows";
    // The old submission's answer comes two seconds after the card reached the gateway; what it would report
    // follows the form's slide-away.
    ASSERT_TRUE(runUntil([&] { return log.mentions("[NetworkHandler] Payment Response"); }, 10s))
        << "the old submission's answer comes";
    // The answer has been logged, so anything it sets off would come now. A second call in this
    // time would be the old outcome passed off as the newer payment's.
    expectQuietFor(600ms, [&] { return delegate->calls() > 1; });
    EXPECT_EQ(delegate->calls(), 1u) << "the old form's answer reaches nobody";
    ASSERT_TRUE(chooserShown());
    // The newer payment is ended by its own Cancel to show that it is still alive and that its
    // report still gets through.
    auto cancel = chooserButton("Cancel");
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(window->tapView(cancel));
    ASSERT_TRUE(runUntil([&] { return delegate->calls() > 1; }, 5s));
    expectQuietFor(600ms, [&] { return delegate->calls() > 2; });  // no third outcome
    ASSERT_EQ(delegate->calls(), 2u);
    // Two failures among two calls: the approval the old submission may have earned has not
    // reached the merchant.
    ASSERT_EQ(delegate->failures.size(), 2u) << "no result came";
    EXPECT_EQ(delegate->failures[1]->responseCode(), "2100-69006") << "the newer payment ends as its payer chose";
}

TEST_F(CardForm, LogLinesKeepCardDataAndSecretsOut) {
    LogCapture log;
    const auto m = SandboxGateway::merchant();
    auto form = openForm(m);
    ASSERT_TRUE(form);
    fill(form, {SandboxGateway::Cards::approved, "12", "30", "739"});
    tapPay(form);
    // Waits for the end of the payment before the log is searched, so the lines about the answer
    // are included.
    expectOneReport(result(), m);
    // If no result came, at() throws and the test fails cleanly instead of reading past the end.
    auto response = std::dynamic_pointer_cast<DebitCreditResponse>(delegate->results.at(0));
    // The number is looked for both as bare digits and in the grouped form the field shows. The
    // security code is searched with its member name, because three digits alone could turn up in
    // an unrelated number.
    for (const std::string& secret : {std::string(SandboxGateway::Cards::approved), std::string("4111-1111-1111-1111"),
                                     std::string("cvv=739"), *response->hmac(), *response->txnRes(), m.keyId}) {
        EXPECT_FALSE(log.mentions(secret)) << secret;
    }
    // The counterpart of the check above: keeping data out must not mean that the form logs
    // nothing. These lines have to be there.
    for (const char* line : {"[CardInputController] - didLoad", "[CardInputController] - viewWillAppear",
                                   "[CardInputController] - view did appear", "[CardInputController] - Keyboard Show",
                                   "[CardInputController] - keyboardWillHide"}) {
        bool atLevelTwo = false;
        // Each line is a pair of level and text. The text must match in full and at level 2; the
        // loop variable hides the fixture's entry member here.
        for (const auto& entry : log.lines()) atLevelTwo = atLevelTwo || (entry.second == line && entry.first == 2);
        EXPECT_TRUE(atLevelTwo) << line;
    }
}

// A whole card payment, without and with 3-D Secure (the form hands over to the issuer's page, where the
// payer types the password): no line of the logger or the system log holds the card data, the merchant's
// request or its signature, the key identifier, the page's values or the gateway's signed answer.
TEST_F(CardForm, NoLogLineOfACardPaymentHoldsItsSecrets) {
    // A local type that hides the table's Row. The reference is a distinctive text placed in the
    // request, so that any piece of the request in a log can be recognised.
    struct Row {
        const char* what;
        std::string number, grouped, reference;
        bool threeDSecure;
    };
    const std::vector<Row> rows = {
        {"without 3-D Secure", SandboxGateway::Cards::approved, "4111-1111-1111-1111", "REDACT-CARD-7731", false},
        {"with 3-D Secure", SandboxGateway::Cards::threeDSecure, "4000-0000-0000-3220", "REDACT-3DS-5519", true},
    };
    const auto m = SandboxGateway::merchant();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        delegate = std::make_shared<RecordingDelegate>();
        // Starts anew in each round and before the request is built, so that it covers the payment
        // from the first step.
        SecretWatch watch;
        // The request is written here and not left to chooseCard, because its text, its reference
        // and its signature all have to be known in order to be searched for.
        const std::string txnReq =
            nlohmann::json{{"msg", {{"merchantTxnRef", row.reference}, {"amount", "12.50"}}}}.dump();
        // Signs the same text that is sent. Formatting the JSON again in between would break the
        // signature.
        const std::string requestHmac = SandboxGateway::hmacFor(txnReq, m.secret);
        entry = PaymentRequestManager::create(delegate);
        send(entry, m, std::make_shared<PaymentRequest>(requestHmac, txnReq));
        ASSERT_TRUE(runUntil([&] { return chooserInPlace(); })) << "the chooser shows";
        ASSERT_TRUE(window->tapView(chooserCell(0))) << "the payer taps Credit Card";
        auto form = waitForForm();
        ASSERT_TRUE(form);
        auto nav = form->navigationController();
        fill(form, {row.number, "12", "30", "739"});
        tapPay(form);
        // Gathered as the values come into being: the card and the request now, the page's values
        // once it is pushed, the answer's signature and text at the end.
        std::vector<std::string> secrets = {row.number, row.grouped, "cvv=739", txnReq, requestHmac, row.reference,
                                            m.keyId, m.secret};
        if (row.threeDSecure) {
            ASSERT_TRUE(runUntil([&] { return nav->topViewController() != form; }, 20s)) << "the page is pushed";
            auto page = std::dynamic_pointer_cast<OTPViewController>(nav->topViewController());
            ASSERT_TRUE(page);
            ASSERT_TRUE(page->acsData());
            secrets.push_back(page->acsData()->md().value_or(""));
            secrets.push_back(page->acsData()->pareq().value_or(""));
            secrets.push_back("123456");
            // The page can be on top of the stack before it has made its web view.
            ASSERT_TRUE(runUntil([&] { return page->webView() != nullptr; }, 10s));
            ASSERT_TRUE(typePassword(page->webView(), "123456"));
        }
        // The test's own hold on the form and its stack ends before the payment does.
        form.reset();
        nav.reset();
        expectOneReport(result(), m);
        auto response = std::dynamic_pointer_cast<DebitCreditResponse>(delegate->results.at(0));
        secrets.push_back(*response->hmac());
        secrets.push_back(*response->txnRes());
        // Comes last, as the signed answer is among the texts to look for and is known only after
        // the report.
        watch.expectNoneOf(secrets);
    }
}

// Three groups: cards that reach the gateway and its plain answers, entries the form refuses
// itself, and unusual gateway answers. Refused rows expect the outcome of Back, since the payer
// leaves that way. Rows with a scenario differ mostly in how the answer is formed, so the card
// stays the same and only the report changes.
std::vector<Row> rows() {
    const auto m = SandboxGateway::merchant();
    // The number ending in 2 has sixteen digits but a Luhn sum of 31, not a multiple of ten, where
    // the approved one has 30. With nothing typed the card type is unknown, so number and expiry
    // are marked but not the security code. An unaccepted type gives another message and marks no
    // field, while Amex at a card-only merchant counts as an invalid number.
    std::vector<Row> list = {
        {.name = "approved Visa", .merchant = m, .card = kVisa, .outcome = result()},
        {.name = "approved MasterCard",
         .merchant = m,
         .card = {SandboxGateway::Cards::approvedMastercard, "01", "29", "456"},
         .outcome = result()},
        {.name = "approved Amex with CC_AMEX accepted",
         .merchant = cardsMerchant(),
         .card = {SandboxGateway::Cards::approvedAmex, "07", "31", "1234"},
         .outcome = result()},
        {.name = "approved Amex listed first",
         .merchant = amexFirstMerchant(),
         .card = {SandboxGateway::Cards::approvedAmex, "07", "31", "1234"},
         .outcome = result()},
        {.name = "approved, card service only",
         .merchant = SandboxGateway::cardMerchant(),
         .card = kVisa,
         .outcome = result(),
         .viaChooser = false},
        {.name = "declined, do not honour",
         .merchant = m,
         .card = {SandboxGateway::Cards::declined, "12", "30", "123"},
         .outcome = failure("SBX-05", "2")},
        {.name = "declined, insufficient funds",
         .merchant = m,
         .card = {SandboxGateway::Cards::insufficientFunds, "12", "30", "123"},
         .outcome = failure("SBX-51", "2")},
        {.name = "security code refused",
         .merchant = m,
         .card = {SandboxGateway::Cards::approved, "12", "30", SandboxGateway::Cards::wrongCvv},
         .outcome = failure("SBX-N7", "1")},
        {.name = "unknown card",
         .merchant = m,
         .card = {"4242424242424242", "12", "30", "123"},
         .outcome = failure("SBX-14", "1")},
        {.name = "encryption failure",
         .merchant = SandboxGateway::scenario("unusable-rsa-key"),
         .card = kVisa,
         .outcome = failure("2300-69041", "1"),
         .sends = 0},
        // Refused by the check: nothing is sent.
        {.name = "incomplete number",
         .merchant = m,
         .card = {"4111", "12", "30", "123"},
         .outcome = back(),
         .refusal = Refusal{.alert = "Please provide valid card Info", .numberShown = true, .numberRed = true}},
        {.name = "number failing Luhn",
         .merchant = m,
         .card = {"4111111111111112", "12", "30", "123"},
         .outcome = back(),
         .refusal = Refusal{.alert = "Please provide valid card Info", .numberShown = true, .numberRed = true}},
        {.name = "expired card",
         .merchant = m,
         .card = {SandboxGateway::Cards::approved, "01", "20", "123"},
         .outcome = back(),
         .refusal = Refusal{.alert = "Please provide valid card Info", .expiryShown = true, .expiryRed = true}},
        {.name = "short security code",
         .merchant = m,
         .card = {SandboxGateway::Cards::approved, "12", "30", "12"},
         .outcome = back(),
         .refusal = Refusal{.alert = "Please provide valid card Info", .cvcShown = true, .cvcRed = true}},
        // An unknown type asks for no security code.
        {.name = "nothing typed",
         .merchant = m,
         .card = {},
         .outcome = back(),
         .refusal = Refusal{.alert = "Please provide valid card Info",
                            .numberShown = true,
                            .expiryShown = true,
                            .numberRed = true,
                            .expiryRed = true}},
        {.name = "labels stay hidden while isShowAlert",
         .merchant = m,
         .card = {"4111", "01", "20", "12"},
         .outcome = back(),
         .refusal =
             Refusal{.alert = "Please provide valid card Info", .numberRed = true, .expiryRed = true, .cvcRed = true},
         .showAlertSet = true},
        {.name = "card type not accepted",
         .merchant = m,
         .card = {"3530111333300000", "12", "30", ""},
         .outcome = back(),
         .refusal = Refusal{.alert = "Current card is not supported yet"}},
        {.name = "Amex without CC_AMEX",
         .merchant = SandboxGateway::cardMerchant(),
         .card = {SandboxGateway::Cards::approvedAmex, "07", "31", "123"},
         .outcome = back(),
         .refusal = Refusal{.alert = "Please provide valid card Info",
                            .numberShown = true,
                            .cvcShown = true,
                            .numberRed = true,
                            .cvcRed = true},
         .viaChooser = false},
        // Every card-submission scenario of the sandbox gateway.
        {.name = "3-D Secure answer without pareq",
         .merchant = pan("missing-pareq"),
         .card = kVisa,
         .outcome = failure("2300-69042", "2")},
        {.name = "3-D Secure answer without termUrl",
         .merchant = pan("missing-termUrl"),
         .card = kVisa,
         .outcome = failure("2300-69042", "2")},
        {.name = "3-D Secure answer without md",
         .merchant = pan("missing-md"),
         .card = kVisa,
         .outcome = failure("2300-69042", "2")},
        {.name = "3-D Secure members inside msg",
         .merchant = pan("acs-url-in-msg"),
         .card = kVisa,
         .outcome = result(false)},
        {.name = "declined without stageRespCode",
         .merchant = pan("missing-stageRespCode"),
         .card = kVisa,
         .outcome = failure("2400-69046", "2")},
        {.name = "declined without actionCode",
         .merchant = pan("missing-actionCode"),
         .card = kVisa,
         .outcome = failure("2400-69046", "2")},
        {.name = "approved with an empty object", .merchant = pan("missing-msg"), .card = kVisa, .outcome = result()},
        {.name = "a numeric status is no approval",
         .merchant = pan("numeric-status"),
         .card = kVisa,
         .outcome = failure("2300-69005", "2")},
        {.name = "approved without signature headers",
         .merchant = pan("no-signature-headers"),
         .card = kVisa,
         .outcome = result(false)},
        {.name = "approved with headers in other case",
         .merchant = pan("header-case"),
         .card = kVisa,
         .outcome = result()},
        {.name = "status 403", .merchant = pan("status-403"), .card = kVisa, .outcome = failure("2300-69022", "1")},
        {.name = "status 500", .merchant = pan("status-500"), .card = kVisa, .outcome = failure("2300-69022", "1")},
        {.name = "status 201", .merchant = pan("status-201"), .card = kVisa, .outcome = failure("2300-69003", "1")},
        {.name = "status 404", .merchant = pan("status-404"), .card = kVisa, .outcome = failure("2300-69003", "1")},
        {.name = "status 204", .merchant = pan("status-204"), .card = kVisa, .outcome = failure("2300-69003", "1")},
        {.name = "empty body", .merchant = pan("empty-body"), .card = kVisa, .outcome = failure("2300-69005", "2")},
        {.name = "malformed JSON",
         .merchant = pan("malformed-json"),
         .card = kVisa,
         .outcome = failure("2300-69005", "2")},
        {.name = "top-level array",
         .merchant = pan("top-level-array"),
         .card = kVisa,
         .outcome = failure("2300-69005", "2")},
        {.name = "redirect 307, followed",
         .merchant = pan("redirect-307"),
         .card = kVisa,
         .outcome = result(),
         .sends = 2},
        {.name = "redirect 308, followed",
         .merchant = pan("redirect-308"),
         .card = kVisa,
         .outcome = result(),
         .sends = 2},
    };
    return list;
}

// GoogleTest allows only letters, digits and underscores here and wants each name to be unique.
// "declined, do not honour" becomes "declined__do_not_honour", so two rows may not differ in
// punctuation alone.
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // have.
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// GoogleTest calls rows() while it registers the tests, before a fixture is set up, so the table
// must not depend on anything that SetUpTestSuite prepares.
INSTANTIATE_TEST_SUITE_P(Cases, CardRoad, ::testing::ValuesIn(rows()), rowName);

}  // namespace
}  // namespace obrix::test
