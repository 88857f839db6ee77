/*
 * Drives a direct-debit payment from the chooser through the bank page to the merchant's delegate,
 * once with an approved account and once with one that is refused. chooseDirectDebit sends the
 * request and returns the presented page; the test then pays in its web view and waits for the
 * outcome. The delegate shares the fixture's merchant controller and notes whether anything was
 * still presented when the outcome came. Afterwards the test checks that the outcome stayed single
 * and that the views, the page and the web engine processes are gone.
 */
#include "support/EntryObjectSupport.h"

#include <algorithm>

#include <obrix/Model/Messages/Response/DebitCreditResponse.h>

#include "Controllers/DebitViewController.h"
#include "support/DirectDebitTestSupport.h"
#include "support/SignedResult.h"
#include "Platform/UI/NavigationController.h"
#include "support/WebTestSupport.h"

namespace obrix::test {
namespace {

using nlohmann::json;

// The merchant's delegate, noting whether the direct-debit screens were gone when each outcome came.
class DismissalAwareDelegate : public RecordingDelegate {
public:
    // Must be set before the first outcome, as both callbacks dereference it.
    std::shared_ptr<platform::ViewController> merchant;
    std::vector<bool> afterDismissal;
    void onResult(std::shared_ptr<PaymentResponse> response) override {
        // Noted before the base class handles the outcome, so the entry shows the state at the
        // moment of arrival.
        afterDismissal.push_back(!merchant->presentedViewController());
        RecordingDelegate::onResult(std::move(response));
    }
    void onFailure(std::shared_ptr<QUARNError> error) override {
        afterDismissal.push_back(!merchant->presentedViewController());
        RecordingDelegate::onFailure(std::move(error));
    }
};

class DirectDebitFlowTest : public EntryObjectTest {
protected:
    static void SetUpTestSuite() {
        privateUserFolders();
        EntryObjectTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        EntryObjectTest::TearDownTestSuite();
        EXPECT_TRUE(webEngineProcessesEnd()) << "web engine processes left: " << webEngineProcessCount();
    }

    // The payer picks "Direct Debit" in the chooser; the page the entry object presents.
    std::shared_ptr<DebitViewController> chooseDirectDebit(const std::shared_ptr<PaymentRequestManager>& entry) {
        send(entry, SandboxGateway::merchant(), requestFor(SandboxGateway::merchant(), "ORDER-DD-FLOW"));
        if (!runUntil([&] { return chooserInPlace(); })) return nullptr;
        auto rows = chooserRows();
        auto row = std::find(rows.begin(), rows.end(), "Direct Debit");
        if (row == rows.end() || !window->tapView(chooserCell(row - rows.begin()))) return nullptr;
        std::shared_ptr<platform::NavigationController> navigation;
        // The predicate assigns navigation on each poll and waits for Appeared, since a controller
        // can be presented while its transition still runs.
        if (!runUntil([&] {
                navigation = std::dynamic_pointer_cast<platform::NavigationController>(merchant->presentedViewController());
                return navigation && navigation->appearanceState() == platform::AppearanceState::Appeared;
            }))
            return nullptr;
        return std::dynamic_pointer_cast<DebitViewController>(navigation->topViewController());
    }
};

TEST_F(DirectDebitFlowTest, FromTheChooserThroughTheBankToTheMerchantOnce) {
    struct Row {
        const char* what;
        const char* account;
        const char* failure;  // nothing: the signed result
    } rows[] = {{"approved", BankAccounts::approved, nullptr},
                {"insufficient funds", BankAccounts::insufficientFunds, "SBX-DD51/2"}};
    const auto m = SandboxGateway::merchant();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto watcher = std::make_shared<DismissalAwareDelegate>();
        watcher->merchant = merchant;
        watcher->sendReturned = &sendReturned;
        auto entry = PaymentRequestManager::create(watcher);
        const int before = static_cast<int>(merchantSubviews());
        // A weak reference leaves the page's lifetime to the code under test; the strong one ends
        // with the block below, or the expiry check could not pass.
        std::weak_ptr<DebitViewController> weakPage;
        {
            auto page = chooseDirectDebit(entry);
            ASSERT_TRUE(page);
            weakPage = page;
            EXPECT_TRUE(page->modalViewDelegate()) << "the page reports on to the entry object";
            ASSERT_TRUE(page->txnRand());
            EXPECT_FALSE(page->txnRand()->empty());
            ASSERT_TRUE(WebPayer(page->webView()).payWith(row.account));
        }
        ASSERT_TRUE(runUntil([&] { return watcher->calls() > 0; }, 30s));
        expectQuietFor(800ms);  // no second outcome
        ASSERT_EQ(watcher->calls(), 1u);
        EXPECT_TRUE(watcher->afterDismissal[0]);
        EXPECT_TRUE(watcher->allOnMainThread);
        EXPECT_EQ(originalSize, before);
        EXPECT_EQ(static_cast<int>(merchantSubviews()), originalSize);
        // The page may still be alive here; if so, it must already have let go of its web view
        // container.
        if (auto page = weakPage.lock()) {
            EXPECT_FALSE(page->webViewContainer());
        }
        if (!row.failure) {
            ASSERT_EQ(watcher->results.size(), 1u);
            json txn;
            ASSERT_NO_FATAL_FAILURE(expectSignedResult(watcher->results[0], m, txn));
            EXPECT_EQ(txn["msg"]["merchantTxnRef"], "ORDER-DD-FLOW");
        } else {
            ASSERT_EQ(watcher->failures.size(), 1u);
            const auto& error = watcher->failures[0];
            // "SBX-DD51" and "2" join to "SBX-DD51/2"; an absent code becomes empty text and so
            // fails the comparison.
            EXPECT_EQ(error->responseCode().value_or("") + "/" + error->actionCode().value_or(""), row.failure);
        }
        // The outcome can come before the last owner releases the page, hence up to five seconds;
        // the next line checks the result.
        runUntil([&] { return weakPage.expired(); }, 5s);
        EXPECT_TRUE(weakPage.expired());
        EXPECT_TRUE(webEngineProcessesEnd());
    }
}

}  // namespace
}  // namespace obrix::test
