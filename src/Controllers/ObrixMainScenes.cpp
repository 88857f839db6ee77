/*
 * Builds the framework's four scenes in code and registers each under its storyboard identifier.
 * Every maker creates a controller and gives it a view loader, which builds the view tree, passes
 * the controls to the controller's setters and wires taps, Back actions and segues to its methods.
 * The loaders take the controller as an argument and the stored closures hold it weakly, so a
 * controller never keeps itself alive. Identifiers such as "paymentCell", "paymentList" and
 * "unwindCardInputView:" are matched as text by other code, so both sides must change together.
 */
#include "Controllers/ObrixMainScenes.h"

#include <mutex>

#include <obrix/Platform/UI/Color.h>

#include "CardEntry/CustomView/StylizedTextField.h"
#include "Controllers/CardInputViewController.h"
#include "Controllers/DebitViewController.h"
#include "Controllers/OTPViewController.h"
#include "Controllers/PaymentListViewController.h"
#include "Controllers/PaymentModalViewController.h"
#include "CustomView/PaymentViewCell.h"
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/TableView.h"

namespace obrix {

using namespace platform;

namespace {

// The scenes are laid out at this size; their masks then follow the view they are shown over.
constexpr double kWidth = 375;
constexpr double kHeight = 667;
// With no flexible margin, all four edges keep their distance from the parent, so the view takes
// up its whole change in size.
constexpr std::uint64_t kFill = ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight;

// The chooser's sheet rests at the middle of the merchant's view; its shade covers that view from its top down
// to the sheet, whatever the view's height (no mask can: the shade grows upwards as the sheet grows down).
class ChooserSheet : public View {
public:
    using View::View;
    // Weak because the view tree already owns the shade as a subview; once it is gone, layout
    // simply skips it.
    std::weak_ptr<View> shade;
    void layoutSubviews() override {
        const Rect own = bounds();
        // The origin is the sheet's top left corner, so a negative y lies above it. A sheet 667
        // high gets a shade from y -333.5 with height 333.5, which ends exactly at the sheet's top
        // edge. Half the height is enough because the sheet rests at half of the view it covers.
        if (auto view = shade.lock()) view->setFrame(Rect(0, -own.height() / 2, own.width(), own.height() / 2));
    }
};

// Makes one blank row; the list controller later fills in the name and logo through the handles
// set at the end. The reuse identifier has to equal the one the table registers and dequeues.
std::shared_ptr<PaymentViewCell> makePaymentCell() {
    auto cell = std::make_shared<PaymentViewCell>(TableViewCellStyleDefault, "paymentCell");
    cell->setFrame(Rect(0, 0, kWidth, 64));
    auto content = cell->contentView();
    // The background button only colours the pressed row; the row itself takes the tap.
    auto background = std::make_shared<Button>(Rect(0, 0, kWidth, 64));
    background->setAutoresizingMask(kFill);
    background->setBackgroundColor(Color::clearColor());
    background->setUserInteractionEnabled(false);
    background->addTarget(cell, &PaymentViewCell::buttonHighlight, ControlEventTouchDown);
    background->addTarget(cell, &PaymentViewCell::buttonColorReset,
                          ControlEventTouchUpInside | ControlEventTouchUpOutside | ControlEventTouchCancel);
    auto logo = std::make_shared<ImageView>(Rect(16, 12, 40, 40));
    // The label starts 16 after the logo (16 + 40 + 16 = 72), and its width of 375 - 88 = 287
    // leaves a margin of 16 on the right.
    auto name = std::make_shared<Label>(Rect(72, 12, kWidth - 88, 40));
    name->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    content->addSubview(background);
    content->addSubview(logo);
    content->addSubview(name);
    cell->setBackgroundUI(background);
    cell->setLogoImageView(logo);
    cell->setNameLabel(name);
    return cell;
}

// The table itself is the controller's view. Its height, 333.5 - 64 = 269.5, equals that of the
// chooser's container it is embedded in, room for about four rows of 64.
std::shared_ptr<PaymentListViewController> makePaymentList() {
    auto list = std::make_shared<PaymentListViewController>();
    list->setViewLoader([](ViewController& controller) {
        auto table = std::make_shared<TableView>(Rect(0, 0, kWidth, kHeight / 2 - 64), TableViewStylePlain);
        table->setRowHeight(64);
        table->setAutoresizingMask(kFill);
        table->registerPrototypeCell("paymentCell", [] { return makePaymentCell(); });
        controller.setView(table);
    });
    return list;
}

// Makes the chooser. Its view is built only when the loader runs, so the outlets set at the end of
// the loader are empty until then.
std::shared_ptr<ViewController> makePaymentModal(const std::shared_ptr<Storyboard>&) {
    auto chooser = std::make_shared<PaymentModalViewController>();
    chooser->setViewLoader([](ViewController& controller) {
        // The cast holds because this loader is installed only on the PaymentModalViewController
        // made just above.
        auto& modal = static_cast<PaymentModalViewController&>(controller);
        auto self = modal.sharedAs<PaymentModalViewController>();
        auto root = std::make_shared<ChooserSheet>(Rect(0, 0, kWidth, kHeight));
        root->setBackgroundColor(Color::whiteColor());
        root->setAutoresizingMask(kFill);
        // A sheet over the shop's screen: rounded on top, edged, and the screen above it shaded (the shade moves
        // with the sheet). It lies outside the sheet's bounds, so taps there reach the shop.
        root->layer().setCornerRadius(12);
        root->layer().setBorderWidth(0.5);
        root->layer().setBorderColor(Color::colorWithWhite(0.7, 1));
        auto shade = std::make_shared<View>(Rect(0, -kHeight / 2, kWidth, kHeight / 2));
        shade->setBackgroundColor(Color::colorWithWhite(0, 0.3));
        shade->setUserInteractionEnabled(false);
        root->addSubview(shade);
        root->shade = shade;
        auto title = std::make_shared<Label>(Rect(16, 12, kWidth - 120, 40));
        title->setText("Select a payment method");
        title->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
        // The button spans x 279 to 359 and the title ends at 271, so they stay 8 apart. A wider
        // view stretches the title while the flexible left margin keeps the button at the right
        // edge.
        auto cancel = std::make_shared<Button>(Rect(kWidth - 96, 12, 80, 40));
        cancel->setTitle("Cancel", ControlStateNormal);
        cancel->setTitleColor(Color::blueColor(), ControlStateNormal);
        cancel->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
        cancel->addTarget(self, &PaymentModalViewController::onCancelClicked, ControlEventTouchUpInside);
        // The chooser's way out is its Cancel, also when the payer closes the window.
        std::weak_ptr<PaymentModalViewController> weak = self;
        // The controller's own navigation item keeps this closure, so capturing a shared pointer
        // here would form a cycle and the chooser would never be freed.
        modal.navigationItem()->setBackAction([weak](const std::shared_ptr<Object>& sender) {
            if (auto target = weak.lock()) target->onCancelClicked(sender);
        });
        // The rows fill the upper half, the part that shows once the chooser has slid up.
        auto container = std::make_shared<View>(Rect(0, 64, kWidth, kHeight / 2 - 64));
        // The container runs from y 64 to 333.5, half of 667. With height and bottom margin both
        // flexible, a taller view shares its extra height between the rows and the hidden part
        // below, so the rows still end near the middle.
        container->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight |
                                       ViewAutoresizingFlexibleBottomMargin);
        auto indicator = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyleGray);
        // Centred at first, as 375 / 2 - 20 = 167.5 for a width of 40; the two flexible side
        // margins keep it centred at other widths.
        indicator->setFrame(Rect(kWidth / 2 - 20, 64 + 20, 40, 40));
        indicator->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin);
        // Spins from loading on, until the chooser's viewDidAppear stops it and shows the list.
        indicator->startAnimating();
        root->addSubview(title);
        root->addSubview(cancel);
        root->addSubview(container);
        // Added after the container so that it is drawn over the still empty rows.
        root->addSubview(indicator);
        modal.setView(root);
        modal.setOnActivityIndicator(indicator);
        modal.setContainerView(container);
        // The chooser's prepareForSegue looks for this identifier to get hold of the list and
        // become its delegate. Under another name the rows would stay empty and taps would go
        // unreported.
        modal.registerEmbedSegue("paymentList", container, [] { return makePaymentList(); });
        // The unwind only sets a flag in the chooser; the dialog that follows from it waits for
        // the next viewDidAppear.
        modal.registerUnwindAction("unwindToPaymentInfo:", [weak = std::weak_ptr<PaymentModalViewController>(self)](
                                                               const std::shared_ptr<StoryboardSegue>& segue) {
            if (auto target = weak.lock()) target->unwindToPaymentInfo(segue);
        });
    });
    return chooser;
}

// Returns a label that belongs to no view yet; the caller has to add it to the form.
std::shared_ptr<Label> makeCaption(Rect frame, const std::string& text) {
    auto caption = std::make_shared<Label>(frame);
    caption->setText(text);
    caption->setTextColor(Color::darkGrayColor());
    return caption;
}

std::shared_ptr<Label> makeErrorLabel(Rect frame, const std::string& text) {
    auto label = std::make_shared<Label>(frame);
    label->setText(text);
    label->setTextColor(Color::redColor());
    return label;
}

// The card form, laid out for the area under the navigation bar (375 x 603).
void loadCardInputView(ViewController& controller) {
    // This loader is installed only by makeCardInputPage, on a CardInputViewController, which is
    // what makes the cast valid.
    auto& form = static_cast<CardInputViewController&>(controller);
    auto self = form.sharedAs<CardInputViewController>();
    auto root = std::make_shared<View>(Rect(0, 0, kWidth, kHeight - 64));
    root->setBackgroundColor(Color::whiteColor());

    // The field ends at x 299 and the card image beside it starts at 307 and ends at 359, which
    // leaves the form's right margin of 16.
    auto number = StylizedTextField::fromStoryboard<NumberInputTextField>(Rect(16, 40, 283, 44));
    number->setPlaceholder("Card number");
    number->setKeyboardType(KeyboardTypeNumberPad);
    auto unknown = std::make_shared<ImageView>(Rect(307, 42, 52, 40));
    auto numberError = makeErrorLabel(Rect(16, 86, 343, 18), "Invalid card number");
    // The three images are 64 wide and start 72 apart, at 16, 88 and 160, so the gaps between them
    // are 8.
    auto first = std::make_shared<ImageView>(Rect(16, 108, 64, 34));
    auto second = std::make_shared<ImageView>(Rect(88, 108, 64, 34));
    auto third = std::make_shared<ImageView>(Rect(160, 108, 64, 34));
    auto month = StylizedTextField::fromStoryboard<MonthInputTextField>(Rect(16, 174, 72, 44));
    month->setPlaceholder("MM");
    auto year = StylizedTextField::fromStoryboard<YearInputTextField>(Rect(96, 174, 72, 44));
    year->setPlaceholder("YY");
    auto cvc = StylizedTextField::fromStoryboard<CVCInputTextField>(Rect(200, 174, 100, 44));
    cvc->setPlaceholder("CVV");
    // The three fields have different classes, so each is converted to the common base to fit in
    // one list.
    for (const std::shared_ptr<TextField>& field : {std::shared_ptr<TextField>(month), std::shared_ptr<TextField>(year),
                                                    std::shared_ptr<TextField>(cvc)})
        field->setKeyboardType(KeyboardTypeNumberPad);
    // The error texts end at y 238, just above the pay button, which spans 240 to 280. The form's
    // middle is at 603 / 2 = 301.5, so moving these rows down soon pushes the button under the
    // spinner.
    auto expiryError = makeErrorLabel(Rect(16, 220, 176, 18), "Invalid expiry date");
    auto cvcError = makeErrorLabel(Rect(200, 220, 159, 18), "Invalid security code");
    // The pay button ends above the middle of the form, where the loading overlay's spinner goes.
    auto pay = std::make_shared<Button>(Rect(16, 240, 343, 40));
    pay->setTitle("Pay", ControlStateNormal);
    pay->setTitleColor(Color::whiteColor(), ControlStateNormal);
    pay->setBackgroundColor(Color::colorWithRed(0.0, 0.48, 1.0, 1.0));
    pay->layer().setCornerRadius(8);
    pay->addTarget(self, &CardInputViewController::onConfirmClicked, ControlEventTouchUpInside);

    // This is where all the form's views join the root. A new control has to be listed here to be
    // seen, besides being handed to its setter below.
    for (const std::shared_ptr<View>& v : std::vector<std::shared_ptr<View>>{
             makeCaption(Rect(16, 12, 343, 24), "Card number"), number, unknown, numberError, first, second, third,
             makeCaption(Rect(16, 148, 176, 24), "Expiry (MM / YY)"), makeCaption(Rect(200, 148, 159, 24), "CVV"),
             month, year, cvc, expiryError, cvcError, pay})
        root->addSubview(v);
    form.setView(root);

    // From here on the controller gets its handles to the controls. Each setter must receive the
    // view that was added to the root above, or the controller would change one that isn't on
    // screen.
    form.setCardImage(unknown);
    form.setCardNumberTextField(number);
    form.setMonthInputTextField(month);
    form.setYearInputTextField(year);
    form.setCvcInputTextField(cvc);
    form.setConfirmButton(pay);
    form.setFirstImageView(first);
    form.setSecondImageView(second);
    form.setThirdImageView(third);
    form.setCardNbrErrorTxt(numberError);
    form.setExpiryDtErrorTxt(expiryError);
    form.setCvvErrorTxt(cvcError);
    form.setCardImageViews({first, second, third});

    // One weak pointer serves the three closures below, all of which the form itself stores.
    std::weak_ptr<CardInputViewController> weak = self;
    form.setTitle("Card Payment");
    form.navigationItem()->setBackAction([weak](const std::shared_ptr<Object>& sender) {
        if (auto target = weak.lock()) target->onBackClicked(sender);
    });
    // The 3-D Secure page is made when the segue asks for it, from the storyboard the form came
    // from. The closure yields null when the form is gone or has no storyboard.
    form.registerSegue("showOTPSegue", SegueKind::Show, [weak]() -> std::shared_ptr<ViewController> {
        auto target = weak.lock();
        auto storyboard = target ? target->storyboard() : nullptr;
        return storyboard ? storyboard->instantiateViewControllerWithIdentifier("OTPViewController") : nullptr;
    });
    // The 3-D Secure page names this action in its unwind segue, and the text must match to the
    // last character, colon included.
    form.registerUnwindAction("unwindCardInputView:", [weak](const std::shared_ptr<StoryboardSegue>& segue) {
        if (auto target = weak.lock()) target->unwindCardInputView(segue);
    });
}

// The result is the navigation controller, not the form, so a caller has to go through it to reach
// the form. It also supplies the bar that holds Back here and on the 3-D Secure page.
std::shared_ptr<ViewController> makeCardInputPage(const std::shared_ptr<Storyboard>&) {
    auto form = std::make_shared<CardInputViewController>();
    form->setViewLoader(loadCardInputView);
    return std::make_shared<NavigationController>(form);
}

// The 3-D Secure page: the web view's container fills it; Back sits in the navigation bar of the card form.
std::shared_ptr<ViewController> makeOTPPage(const std::shared_ptr<Storyboard>&) {
    // Returned without a navigation controller of its own, because the card form's "showOTPSegue"
    // shows it inside the one the form already has.
    auto page = std::make_shared<OTPViewController>();
    page->setTitle("3-D Secure");
    page->setViewLoader([](ViewController& controller) {
        auto& otp = static_cast<OTPViewController&>(controller);
        std::weak_ptr<OTPViewController> weak = otp.sharedAs<OTPViewController>();
        auto root = std::make_shared<View>(Rect(0, 0, kWidth, kHeight));
        root->setBackgroundColor(Color::whiteColor());
        auto container = std::make_shared<View>(Rect(0, 0, kWidth, kHeight));
        container->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        root->addSubview(container);
        otp.navigationItem()->setBackAction([weak](const std::shared_ptr<Object>& sender) {
            if (auto target = weak.lock()) target->BackClicked(sender);
        });
        otp.setView(root);
        // The page keeps only a weak reference to the container; the root view owns it, so it has
        // to be a subview of the root to survive this loader.
        otp.setWebViewContainer(container);
        // The first text identifies the segue for this page, the second names the action
        // registered by the card form. They differ only in the colon and are not interchangeable.
        otp.registerUnwindSegue("unwindCardInputView", "unwindCardInputView:");
    });
    return page;
}

// The direct-debit page under a navigation bar whose Back runs the page's own action; the container fills
// the page's view.
std::shared_ptr<ViewController> makeDebitPage(const std::shared_ptr<Storyboard>&) {
    auto page = std::make_shared<DebitViewController>();
    page->setTitle("Direct Debit");
    page->setViewLoader([](ViewController& controller) {
        auto& debit = static_cast<DebitViewController&>(controller);
        auto root = std::make_shared<View>(Rect(0, 0, kWidth, kHeight));
        root->setBackgroundColor(Color::whiteColor());
        auto container = std::make_shared<View>(Rect(0, 0, kWidth, kHeight));
        // The container is sized by constraints alone. Left on, the constraints derived from its
        // fixed starting frame would conflict with the four pins below when the root has another
        // size.
        container->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Has to come before the pins are activated, since a constraint between two views needs
        // them in the same view tree.
        root->addSubview(container);
        LayoutConstraint::activateConstraints({LayoutConstraint::pin(container, LayoutAttributeTop, root),
                                               LayoutConstraint::pin(container, LayoutAttributeBottom, root),
                                               LayoutConstraint::pin(container, LayoutAttributeLeading, root),
                                               LayoutConstraint::pin(container, LayoutAttributeTrailing, root)});
        debit.setView(root);
        debit.setWebViewContainer(container);
        debit.navigationItem()->setTitle("Direct Debit");
        // Weak for the same reason as on the other pages: the page owns the navigation item that
        // stores this closure.
        debit.navigationItem()->setBackAction(
            [weak = std::weak_ptr<DebitViewController>(debit.sharedAs<DebitViewController>())](
                const std::shared_ptr<Object>& sender) {
                if (auto self = weak.lock()) self->onBackClicked(sender);
            });
    });
    // As with the card form, the caller receives the navigation controller with the page as its
    // root.
    return std::make_shared<NavigationController>(page);
}

}  // namespace

void registerObrixMainScenes() {
    static std::once_flag once;
    // Later calls find the flag set and do nothing. Should a registration throw, the flag stays
    // unset and the next call runs all four again.
    std::call_once(once, [] {
        Storyboard::registerScene("ObrixMain", "PaymentModal", makePaymentModal);
        Storyboard::registerScene("ObrixMain", "cardInputPage", makeCardInputPage);
        Storyboard::registerScene("ObrixMain", "OTPViewController", makeOTPPage);
        Storyboard::registerScene("ObrixMain", "directDebitPage", makeDebitPage);
    });
}

}  // namespace obrix
