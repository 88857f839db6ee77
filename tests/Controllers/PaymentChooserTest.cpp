/*
 * Drives the payment chooser through a storyboard, window and main queue and checks what it shows
 * and what it reports to its delegate. The fixture loads the chooser, gives it a recording
 * listener and four payment schemes, and adds its view to a window so that it appears and fills
 * its table. A row tap or a cancel then starts a slide-down, and the report comes only when that
 * ends, so the tests run the main queue before they look at the listener. The scheme list is
 * shared between fixture and chooser, which lets the tests see it emptied.
 */
#include <gtest/gtest.h>

#include <obrix/Model/Service/PaymentRequestManager.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Color.h>
#include <obrix/Platform/UI/Window.h>

#include "Controllers/ObrixMainScenes.h"
#include "Controllers/PaymentModalViewController.h"
#include "CustomView/PaymentViewCell.h"
#include "Model/Error/ErrorCodeHandler.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/StoryboardSegue.h"
#include "Util/FrameworkBundle.h"
#include "support/TestTime.h"

namespace obrix {
namespace {

using namespace std::chrono_literals;

// One id fills three places: "DD_SGD" gives "mid-DD_SGD", "DD_SGD" itself and a ServiceType built
// from it. The name is separate, and a row need not show it: "Amex" with id "CC_SGD_AMEX" is
// expected to read "Credit Card".
std::shared_ptr<PaymentScheme> scheme(const std::string& name, const std::string& id) {
    return std::make_shared<PaymentScheme>(name, "mid-" + id, id, std::make_shared<ServiceType>(id));
}

// Hears the chooser's reports.
struct Listener : PaymentModalViewDelegate {
    // The pointer itself is kept, so a test can check that the very object from the list came
    // back, not an equal one.
    void onPaymentSelected(std::shared_ptr<PaymentScheme> s) override { selected.push_back(s); }
    void onPaymentSchemeFetched(std::shared_ptr<QUARNError> e) override { errors.push_back(e); }
    void onPaymentResult(std::shared_ptr<PaymentResponse>, std::shared_ptr<QUARNError>) override { ++results; }
    std::vector<std::shared_ptr<PaymentScheme>> selected;
    std::vector<std::shared_ptr<QUARNError>> errors;
    int results = 0;
};

class PaymentChooser : public ::testing::Test {
protected:
    void SetUp() override {
        // The scenes are registered before the storyboard is looked up by name and asked for its
        // "PaymentModal" controller.
        registerObrixMainScenes();
        auto storyboard = platform::Storyboard::storyboardWithName("ObrixMain", frameworkClassBundle());
        ASSERT_TRUE(storyboard);
        chooser = std::dynamic_pointer_cast<PaymentModalViewController>(
            storyboard->instantiateViewControllerWithIdentifier("PaymentModal"));
        ASSERT_TRUE(chooser);
        window = std::make_shared<platform::Window>();
        root = std::make_shared<platform::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        listener = std::make_shared<Listener>();
        chooser->setDelegate(listener);
        // Tests address these by position: row 0 is Amex, 1 Direct Debit, 2 QuarnPay and 3 Other.
        // Changing the order changes what the row numbers below mean.
        schemes = std::make_shared<PaymentSchemeList>(PaymentSchemeList{
            scheme("Amex", "CC_SGD_AMEX"), scheme("Direct Debit", "DD_SGD"), scheme("QuarnPay", "APS_SGD_QUARNPAY"),
            scheme("Other", "XYZ")});
        chooser->setPaymentTypes(schemes);
    }

    // Lays the chooser's view in the window, as the entry object does, which makes it appear.
    void show() { root->view()->addSubview(chooser->view()); }

    // The container controller is set by the embed segue when the chooser's view loads, so call
    // view() or show() before this.
    std::shared_ptr<platform::TableView> table() { return chooser->containerViewController()->tableView(); }
    // Runs the main queue until every slide-down has ended, its did-stop step included.
    static bool slidesEnd() {
        return platform::MainQueue::runUntil([] { return platform::View::runningAnimations().empty(); },
                                             test::scaled(2s));
    }
    // Gives null when the table has no cell at that row or the cell is of another class, so
    // callers assert on it before use where that matters.
    std::shared_ptr<PaymentViewCell> cell(std::int64_t row) {
        return std::dynamic_pointer_cast<PaymentViewCell>(
            table()->cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(row, 0)));
    }

    std::shared_ptr<PaymentModalViewController> chooser;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<Listener> listener;
    std::shared_ptr<PaymentSchemeList> schemes;
};

TEST_F(PaymentChooser, EmbedsItsListAndFillsItOnAppearance) {
    auto entry = PaymentRequestManager::create();  // sets the wallet's title
    // Asking for the view loads it without putting it in a window, so the state before the first
    // appearance, with the indicator still turning, can be checked.
    chooser->view();
    ASSERT_TRUE(chooser->containerViewController()) << "the embed segue ran when the view loaded";
    EXPECT_EQ(chooser->containerViewController()->delegate().get(), chooser.get());
    EXPECT_TRUE(chooser->onActivityIndicator()->isAnimating());
    show();
    EXPECT_FALSE(chooser->onActivityIndicator()->isAnimating());
    ASSERT_TRUE(table()->lastReload());
    EXPECT_EQ(table()->lastReload()->sections, std::vector<std::int64_t>{0});
    EXPECT_EQ(table()->lastReload()->animation, platform::TableViewRowAnimationNone);
    EXPECT_EQ(chooser->containerViewController()->paymentTypes(), schemes) << "the same list";

    struct Row {
        std::int64_t row;
        std::optional<std::string> name;
        std::optional<std::string> logo;
    };
    // The last scheme's id, "XYZ", matches no known kind here: its row keeps the scheme's own name
    // and has no logo.
    for (const auto& row : {Row{0, "Credit Card", "logo_credit"}, Row{1, "Direct Debit", "logo_obrix"},
                            Row{2, "QuarnPay", "logo_quarnpay"}, Row{3, "Other", std::nullopt}}) {
        auto c = cell(row.row);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->nameLabel()->text(), row.name) << "row " << row.row;
        auto image = c->logoImageView()->image();
        // A missing image becomes nullopt, so row 3 is compared in the same way as the rows with a
        // logo.
        EXPECT_EQ(image ? std::optional<std::string>(image->name()) : std::nullopt, row.logo) << "row " << row.row;
    }

    // The wallet's row follows the wallet title; an absent title leaves it empty.
    entry->setQrWalletAppDisplayDetails("Merchant Wallet", nullptr);
    // The title is read when a cell is filled, so the rows must be reloaded before a new title can
    // show. The scheme is still named "QuarnPay" at this point, which proves that the text comes
    // from the wallet title.
    table()->reloadData();
    EXPECT_EQ(cell(2)->nameLabel()->text(), "Merchant Wallet");
    entry->setQrWalletAppDisplayDetails(std::nullopt, nullptr);
    table()->reloadData();
    EXPECT_FALSE(cell(2)->nameLabel()->text());
    EXPECT_EQ(cell(2)->logoImageView()->image()->name(), "logo_quarnpay");
}

TEST_F(PaymentChooser, RowTapSlidesDownThenReportsOnce) {
    show();
    chooser->view()->setFrame(platform::Rect(0, 333, 375, 667));
    // Taken before the tap, because the list is empty by the time the report arrives.
    auto chosen = schemes->at(1);
    ASSERT_TRUE(window->tapView(cell(1)));
    EXPECT_TRUE(listener->selected.empty());
    // The frame holds its end position as soon as the slide starts. That y is the view's height,
    // 667, and not the start plus the height, which would be 1000.
    EXPECT_EQ(chooser->view()->frame().y(), 667) << "down by its own height";
    ASSERT_TRUE(platform::MainQueue::runUntil([&] { return !listener->selected.empty(); }, 2s));
    EXPECT_EQ(listener->selected.size(), 1u);
    EXPECT_EQ(listener->selected[0], chosen);
    EXPECT_FALSE(chooser->view()->superview());
    EXPECT_TRUE(schemes->empty()) << "the shared list is emptied";
    EXPECT_FALSE(chooser->containerView());
    EXPECT_FALSE(table()->indexPathForSelectedRow()) << "the row is deselected";
}

TEST_F(PaymentChooser, TapsBeyondTheListAndCancelWithoutDelegate) {
    show();
    // The list has four rows, so row 9 has no cell to tap and the table's delegate method is
    // called directly.
    chooser->containerViewController()->tableViewDidSelectRowAtIndexPath(*table(),
                                                                         platform::IndexPath::indexPathForRow(9, 0));
    test::expectQuietFor(400ms, [&] { return !listener->selected.empty(); });  // nothing comes
    EXPECT_TRUE(listener->selected.empty()) << "a row beyond the count does nothing";

    // From here the listener pointer is null, so the wait below watches the view's superview
    // instead of a report.
    listener.reset();
    chooser->onCancelClicked(nullptr);
    EXPECT_TRUE(platform::MainQueue::runUntil([&] { return !chooser->view()->superview(); }, 5s))
        << "it still slides away";
    EXPECT_TRUE(schemes->empty());
}

TEST_F(PaymentChooser, CancelReportsTheLeavingError) {
    show();
    chooser->onCancelClicked(nullptr);
    ASSERT_TRUE(platform::MainQueue::runUntil([&] { return !listener->errors.empty(); }, 2s));
    // The wait gives a late second report time to arrive; without it the count of one would be
    // checked too early to mean anything.
    test::expectQuietFor(100ms, [&] { return listener->errors.size() > 1; });  // no second report
    ASSERT_EQ(listener->errors.size(), 1u);
    EXPECT_EQ(listener->errors[0]->responseCode(), "2100-69006");
    EXPECT_EQ(listener->errors[0]->actionCode(), "1");
    EXPECT_TRUE(listener->selected.empty());
}

TEST_F(PaymentChooser, AfterAnUnwindTheNextAppearanceShowsTheResponseDialog) {
    show();
    // Counted after the first appearance has filled the list, so any later growth comes from the
    // appearances below.
    const auto reloads = table()->reloadCount();
    // The view has to leave the window first, so that the next show() counts as a new appearance.
    chooser->view()->removeFromSuperview();
    chooser->unwindToPaymentInfo(nullptr);
    show();
    auto alert = std::dynamic_pointer_cast<platform::AlertController>(chooser->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Payment Response");
    EXPECT_EQ(alert->message(), "Txn response not found");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "Continue");
    EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyleCancel);
    EXPECT_EQ(table()->reloadCount(), reloads) << "the list is not refilled";
    // The flag set by the unwind is used up by one appearance, which is why the later show() fills
    // the list again rather than raising the dialog.
    EXPECT_FALSE(chooser->fromUnwind());
    alert->chooseAction(alert->actions()[0]);
    ASSERT_TRUE(platform::MainQueue::runUntil([&] { return !chooser->presentedViewController(); }, test::scaled(2s)))
        << "the dialog goes";

    chooser->view()->removeFromSuperview();
    show();
    EXPECT_EQ(table()->reloadCount(), reloads + 1) << "the appearance after that fills the list again";
}

TEST_F(PaymentChooser, OneSlideDownOneReportWhateverIsTappedDuringIt) {
    struct Row {
        const char* what;
        std::vector<std::string> taps;  // "row N" or "cancel", in order, all within one slide-down
        std::size_t selected;
        std::size_t errors;
    };
    const Row rows[] = {
        {"row then cancel", {"row 1", "cancel"}, 1, 0},
        {"cancel then row", {"cancel", "row 0"}, 0, 1},
        {"row then another row", {"row 1", "row 2"}, 1, 0},
        {"cancel twice", {"cancel", "cancel"}, 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each case needs a new chooser, listener and list, since a finished slide-down empties
        // the list and removes the view. This also replaces what the framework's own SetUp call
        // made before the first case.
        SetUp();
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 375, 1200));  // the chooser stays on screen
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        show();
        std::shared_ptr<PaymentScheme> first;
        for (const auto& tap : row.taps) {
            if (tap == "cancel") {
                chooser->onCancelClicked(nullptr);
            } else {
                // Skips the four characters of "row ", so "row 2" gives index 2.
                auto index = std::stoll(tap.substr(4));
                // Only the first row tapped is remembered, and it is read before the slide-down
                // can empty the list. After a leading cancel it goes unused, as no selection is
                // expected.
                if (!first) first = schemes->at(static_cast<std::size_t>(index));
                // The tap must land even during the slide-down; it is the chooser that has to
                // ignore it, not the window that fails to deliver it.
                ASSERT_TRUE(window->tapView(cell(index)));
            }
        }
        ASSERT_TRUE(slidesEnd()) << "the slide-down ends";
        // Its report came with its end; no other follows.
        test::expectQuietFor(100ms, [&] { return listener->selected.size() + listener->errors.size() > 1; });
        ASSERT_EQ(listener->selected.size(), row.selected);
        ASSERT_EQ(listener->errors.size(), row.errors);
        if (row.selected) {
            EXPECT_EQ(listener->selected[0], first) << "the first tap is the one reported";
        }
        EXPECT_FALSE(chooser->view()->superview());
        EXPECT_FALSE(chooser->isSlidingDown());
    }
}

TEST_F(PaymentChooser, ANewShowingReloadsTheRowsAndDropsTheOldSlideDown) {
    show();
    ASSERT_TRUE(window->tapView(cell(1)));
    EXPECT_TRUE(chooser->isSlidingDown());
    // One scheme against the old list's four, so a row count of 1 can come only from the new list.
    auto fresh = std::make_shared<PaymentSchemeList>(PaymentSchemeList{scheme("Direct Debit", "DD_SGD")});
    chooser->setPaymentTypes(fresh);
    // Called in the middle of the slide-down started by the tap, after the new list is set, so
    // that the reload picks up that list.
    chooser->beginShowing();
    EXPECT_FALSE(chooser->isSlidingDown()) << "taps are taken again";
    EXPECT_EQ(table()->numberOfRowsInSection(0), 1) << "the rows of the new list";
    // The old animation must run to its end first; only then do the checks below show that its
    // final step did nothing.
    ASSERT_TRUE(slidesEnd()) << "the old slide-down ends";
    EXPECT_TRUE(listener->selected.empty()) << "the old slide-down reports nothing";
    EXPECT_TRUE(chooser->view()->superview()) << "and does not take the view away";
    EXPECT_EQ(schemes->size(), 4u) << "nor empty the old list";

    // Takes the view away at once: the next check passes without running the main queue.
    chooser->withdraw();
    EXPECT_FALSE(chooser->view()->superview());
    show();
    chooser->onCancelClicked(nullptr);
    // Withdrawing during the slide-down drops the pending cancel report, even though the animation
    // still runs to its end.
    chooser->withdraw();
    ASSERT_TRUE(slidesEnd()) << "the slide-down ends";
    EXPECT_TRUE(listener->errors.empty()) << "a withdrawn showing reports nothing";
}

TEST(PaymentViewCell, HighlightThenResetLeavesTheButtonClear) {
    auto cell = std::make_shared<PaymentViewCell>();
    auto button = std::make_shared<platform::Button>();
    cell->buttonHighlight(button);
    // The pointers are dereferenced to compare colours by value, since the two calls need not
    // return the same object.
    EXPECT_EQ(*button->backgroundColor(), *platform::Color::lightGrayColor());
    cell->buttonColorReset(button);
    // Only the alpha is checked: any colour with alpha 0 counts as clear.
    EXPECT_EQ(button->backgroundColor()->alpha(), 0);
}

}  // namespace
}  // namespace obrix
