#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <glib.h>

#include "Controllers/DebitViewController.h"
#include "Controllers/DirectDebitTestSupport.h"
#include "Controllers/ObrixMainScenes.h"
#include "Controllers/ThreeDSecureTestSupport.h"
#include "Model/Messages/Response/DebitCreditResponse.h"
#include "Platform/Dispatch/MainQueue.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/Window.h"
#include "Platform/Web/UserContentController.h"
#include "Platform/Web/WebsiteDataStore.h"
#include "Util/FrameworkBundle.h"
#include "Util/Settings.h"
#include "support/LogCapture.h"
#include "support/SystemLogCapture.h"
#include "support/WebTestSupport.h"

namespace obrix {
namespace {

using namespace std::chrono_literals;
using namespace platform;
using nlohmann::json;
using test::BankAccounts;
using test::SandboxGateway;
using test::WebPayer;

std::string codes(const std::shared_ptr<QUARNError>& error) {
    return error ? error->responseCode().value_or("(none)") + "/" + error->actionCode().value_or("(none)") : "(no error)";
}

// The entry object's place: records each report and whether the page's screens were gone by then.
class ReportingEntry : public PaymentModalViewDelegate {
public:
    struct Report {
        std::string kind;
        std::shared_ptr<PaymentResponse> result;
        std::shared_ptr<QUARNError> error;
        bool afterDismissal;
    };
    std::vector<Report> reports;
    std::shared_ptr<ViewController> presenter;

    void onPaymentSelected(std::shared_ptr<PaymentScheme>) override {}
    void onPaymentSchemeFetched(std::shared_ptr<QUARNError> error) override {
        reports.push_back({"fetched", nullptr, std::move(error), !presenter->presentedViewController()});
    }
    void onPaymentResult(std::shared_ptr<PaymentResponse> result, std::shared_ptr<QUARNError> error) override {
        reports.push_back({"result", std::move(result), std::move(error), !presenter->presentedViewController()});
    }
};

class DebitViewControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::privateUserFolders();
        registerObrixMainScenes();
        gateway_ = new SandboxGateway();
    }
    static void TearDownTestSuite() {
        delete gateway_;
        gateway_ = nullptr;
        EXPECT_TRUE(test::webEngineProcessesEnd()) << "web engine processes left: " << test::webEngineProcessCount();
    }
    void SetUp() override {
        saved_ = Settings::shared();
        gateway_->applyTo(Settings::shared());
        Settings::shared().probeHost = "127.0.0.1";
        window_ = std::make_shared<Window>();
        root_ = std::make_shared<ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        entry_ = std::make_shared<ReportingEntry>();
        entry_->presenter = root_;
    }
    void TearDown() override {
        if (root_->presentedViewController()) {
            bool done = false;
            root_->dismissViewControllerAnimated(false, [&] { done = true; });
            MainQueue::runUntil([&] { return done; }, 5s);
        }
        Device::currentDevice()->setOrientation(DeviceOrientationPortrait);
        window_.reset();
        root_.reset();
        entry_.reset();
        MainQueue::runFor(50ms);
        Settings::shared() = saved_;
        // Every page's web process ends with its test.
        EXPECT_TRUE(test::webEngineProcessesEnd()) << "web engine processes left: " << test::webEngineProcessCount();
    }

    // The scene as the entry object makes it, with the page's two values set and presented over the root.
    std::shared_ptr<DebitViewController> present(std::optional<std::string> txnRand) {
        auto storyboard = Storyboard::storyboardWithName("ObrixMain", frameworkClassBundle());
        auto navigation = std::dynamic_pointer_cast<NavigationController>(
            storyboard->instantiateViewControllerWithIdentifier("directDebitPage"));
        if (!navigation) return nullptr;
        auto page = std::dynamic_pointer_cast<DebitViewController>(navigation->topViewController());
        if (!page) return nullptr;
        page->setModalViewDelegate(entry_);
        page->setTxnRand(std::move(txnRand));
        navigation->setModalPresentationStyle(ModalPresentationStyleFullScreen);
        bool shown = false;
        root_->presentViewController(navigation, true, [&] { shown = true; });
        if (!MainQueue::runUntil([&] { return shown; }, 5s)) return nullptr;
        return page;
    }

    bool waitForReports(std::size_t count, std::chrono::milliseconds bound = 30s) {
        return MainQueue::runUntil([&] { return entry_->reports.size() >= count; }, bound);
    }
    // Waits for the one report and checks it came after the dismissal, with the container gone.
    void expectOneReportAfterDismissal(const std::weak_ptr<DebitViewController>& page) {
        ASSERT_TRUE(waitForReports(1));
        MainQueue::runFor(300ms);
        ASSERT_EQ(entry_->reports.size(), 1u);
        EXPECT_TRUE(entry_->reports[0].afterDismissal);
        EXPECT_FALSE(root_->presentedViewController());
        if (auto alive = page.lock()) EXPECT_FALSE(alive->webViewContainer());
    }

    std::string openTransaction(const std::string& ref = "ORDER-DD") {
        return test::openDebitTransaction(*gateway_, SandboxGateway::merchant(), ref);
    }

    static SandboxGateway* gateway_;
    Settings saved_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<ViewController> root_;
    std::shared_ptr<ReportingEntry> entry_;
};

SandboxGateway* DebitViewControllerTest::gateway_ = nullptr;

TEST_F(DebitViewControllerTest, TheBanksPagesEndInTheSignedResultOrTheBanksCodes) {
    struct Row {
        const char* what;
        const char* account;
        const char* failure;  // nothing: approved
    } rows[] = {{"approved account", BankAccounts::approved, nullptr},
                {"insufficient funds", BankAccounts::insufficientFunds, "SBX-DD51/2"},
                {"closed account", BankAccounts::closed, "SBX-DD14/1"}};
    const auto merchant = SandboxGateway::merchant();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        entry_->reports.clear();
        test::LogCapture logs;
        test::SystemLogCapture systemLog;
        const std::string txnRand = openTransaction("ORDER-DD-1");
        ASSERT_FALSE(txnRand.empty());
        std::weak_ptr<DebitViewController> weakPage;
        std::shared_ptr<UserContentController> contentController;
        {
            auto page = present(txnRand);
            ASSERT_TRUE(page);
            weakPage = page;
            contentController = page->webConfig()->userContentController();
            ASSERT_TRUE(page->webView());
            WebPayer payer(page->webView());
            ASSERT_TRUE(payer.chooseAccount(row.account));
            // The "transfer" form of the bank's frame submitted into the parent window.
            ASSERT_TRUE(payer.showsPath("/sandbox/debit/login"));
            ASSERT_TRUE(payer.click("authorize"));
            ASSERT_TRUE(payer.showsPath("/sandbox/debit/authorize"));
            // The body onload handler ran twice: once by the engine, once by the page at the finish.
            EXPECT_TRUE(payer.waitFor("document.getElementById('onloadRuns').textContent === '2'", 10s));
            ASSERT_TRUE(payer.click("pay"));
        }
        expectOneReportAfterDismissal(weakPage);
        const auto& report = entry_->reports[0];
        EXPECT_EQ(report.kind, "result");
        if (!row.failure) {
            EXPECT_FALSE(report.error);
            auto result = std::dynamic_pointer_cast<DebitCreditResponse>(report.result);
            ASSERT_TRUE(result);
            ASSERT_TRUE(result->txnRes());
            EXPECT_EQ(result->hmac(), SandboxGateway::hmacFor(*result->txnRes(), merchant.secret));
            EXPECT_EQ(result->keyId(), merchant.keyId);
            const json txn = json::parse(*result->txnRes());
            EXPECT_EQ(txn["msg"]["respMsg"], "Approved (direct debit)");
            EXPECT_EQ(txn["msg"]["txnRand"], txnRand);
            EXPECT_EQ(txn["msg"]["merchantTxnRef"], "ORDER-DD-1");
            EXPECT_FALSE(logs.mentions(*result->hmac()));
            EXPECT_FALSE(logs.mentions(merchant.keyId));
        } else {
            EXPECT_FALSE(report.result);
            EXPECT_EQ(codes(report.error), row.failure);
            EXPECT_TRUE(logs.contains("[DebitViewController] stageRespCode : " + std::string(row.failure).substr(0, 8)));
        }
        // What the gateway saw: the start request as built, window.open handing back the current window, the
        // bank's authentication page reached without a credential.
        const json init = gateway_->lastReceived("debitInit");
        EXPECT_EQ(init["method"], "POST");
        EXPECT_EQ(init["query"], "txnRand=" + txnRand + "&paymentMode=DD");
        EXPECT_EQ(init["contentType"], "application/x-www-form-urlencoded");
        EXPECT_EQ(init["bodyLength"], 0);
        EXPECT_EQ(gateway_->lastReceived("debitLogin")["account"], row.account);
        EXPECT_EQ(gateway_->lastReceived("debitAuthorize")["opened"], "current");
        EXPECT_EQ(gateway_->lastReceived("debitAuthorize")["credential"], false);
        // The server-trust challenge's line went to the system log: the leaf and the authority.
        bool counted = false;
        for (const auto& line : systemLog.lines()) counted = counted || line == "certificate count: 2";
        EXPECT_TRUE(counted);
        for (const char* line :
             {"[DebitViewController] loadHTML", "[DebitViewController] didStartProvisionalNavigation",
              "[DebitViewController] didCommitNavigation", "[DebitViewController] didFinishNavigation",
              "[DebitViewController] WKNavigationActionPolicy  : decidePolicyForNavigationAction",
              "[DebitViewController] Navigation type : Form Submitted", "[DebitViewController] Navigation type : Other",
              "[DebitViewController] WKNavigationResponsePolicy : decidePolicyForNavigationResponse",
              "[DebitViewController] userContentController", "[DebitViewController] Name : onReceivedData",
              "- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -"})
            EXPECT_TRUE(logs.contains(line)) << line;
        for (const auto& line : logs.lines())
            EXPECT_EQ(line.second.find(txnRand), std::string::npos) << "the transaction value stays out of the log: " << line.second;
        // Once it has ended, nothing holds the page, and its user scripts are gone.
        MainQueue::runUntil([&] { return weakPage.expired(); }, 5s);
        EXPECT_TRUE(weakPage.expired());
        EXPECT_TRUE(contentController->userScripts().empty());
        EXPECT_TRUE(test::webEngineProcessesEnd());
    }
}

}  // namespace
}  // namespace obrix
