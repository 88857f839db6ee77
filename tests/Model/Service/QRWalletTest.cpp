// The QR wallet road end to end: the entry object hands the payment to the sandbox wallet through the
// desktop's URL handling, and the wallet's return comes back through this running app's open handler.
// Runs inside scripts/with-desktop-session (a private session bus, temporary HOME and XDG folders).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <obrix/Model/Messages/Response/NonDebitCreditResponse.h>
#include <obrix/Platform/UI/Application.h>
#include <obrix/Platform/UI/ApplicationDelegate.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "support/LogCapture.h"
#include "support/SecretWatch.h"
#include "Model/Service/EntryObjectSupport.h"
#include "Model/Service/ServiceTestSupport.h"

namespace obrix::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kMerchantId = "com.obrix.qrtest";
const std::string kReturnScheme = "obrixqrtest";
const std::string kSpecialQrData = "a&b+c d=e?f/g~h%i";

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// What reached this app's open handler, and what handleOpenURL answered.
struct OpenedURL {
    std::string url;
    bool answer = false;
    Clock::time_point at;
};

class MerchantAppDelegate : public platform::ApplicationDelegate {
public:
    bool openURL(platform::Application&, const std::shared_ptr<platform::URL>& url,
                 const nlohmann::ordered_json&) override {
        const bool answer = PaymentRequestManager::handleOpenURL(nullptr, url);
        opened.push_back({url->absoluteString(), answer, Clock::now()});
        if (!platform::MainQueue::isMainThread()) allOnMainThread = false;
        return answer;
    }
    std::vector<OpenedURL> opened;
    bool allOnMainThread = true;
};

// Notes when each outcome arrived.
class TimedDelegate : public RecordingDelegate {
public:
    void onResult(std::shared_ptr<PaymentResponse> response) override {
        times.push_back(Clock::now());
        RecordingDelegate::onResult(std::move(response));
    }
    void onFailure(std::shared_ptr<QUARNError> error) override {
        times.push_back(Clock::now());
        RecordingDelegate::onFailure(std::move(error));
    }
    std::vector<Clock::time_point> times;
};

// The merchant app's property list, as a table of its keys.
nlohmann::json merchantInfo() {
    return {{"CFBundleIdentifier", kMerchantId},
            {"CFBundleURLTypes", {{{"CFBundleURLName", kMerchantId}, {"CFBundleURLSchemes", {kReturnScheme}}}}},
            {"LSApplicationQueriesSchemes", {"quarnpay", "obrixnowallet"}}};
}

std::string plistValue(const nlohmann::json& value) {
    if (value.is_string()) {
        std::string text = value.get<std::string>(), escaped;
        for (char c : text) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
        return "<string>" + escaped + "</string>";
    }
    if (value.is_array()) {
        std::string items;
        for (const auto& item : value) items += plistValue(item);
        return "<array>" + items + "</array>";
    }
    std::string members;
    for (const auto& [key, member] : value.items()) members += "<key>" + key + "</key>" + plistValue(member);
    return "<dict>" + members + "</dict>";
}

class QRWalletTest : public EntryObjectTest {
protected:
    static void SetUpTestSuite() {
        EntryObjectTest::SetUpTestSuite();
        ready_ = prepareDesktop();
    }

    // Registers the sandbox wallet and this test app as the desktop's handlers of their schemes, and this
    // process as the running instance of the merchant app.
    static bool prepareDesktop() {
        if (env("DBUS_SESSION_BUS_ADDRESS").empty() || env("XDG_DATA_HOME").empty() || env("XDG_STATE_HOME").empty())
            return false;
        root() = fs::path(env("XDG_STATE_HOME")) / "qr-test";
        fs::create_directories(bundleDir());
        fs::create_directories(walletDir());
        writeInfo(merchantInfo());
        const std::string source = OBRIX_TEST_SOURCE_DIR, binary = OBRIX_TEST_BINARY_DIR;
        std::ofstream(root() / "com.obrix.qrtest.desktop")
            << "[Desktop Entry]\nType=Application\nName=QR test merchant\nExec=relay %u\nNoDisplay=true\n"
               "MimeType=x-scheme-handler/" << kReturnScheme << ";\n";
        const std::string install = source + "/scripts/install-url-handler --data-home '" + env("XDG_DATA_HOME") +
                                    "' --config-home '" + env("XDG_CONFIG_HOME") + "' ";
        if (std::system((install + "'" + source + "/tools/sandbox-wallet/com.quarnpay.wallet.desktop' -- '" + binary +
                         "/tools/sandbox-wallet/obrix-sandbox-wallet' --state-dir '" + walletDir().string() + "'")
                            .c_str()) != 0)
            return false;
        if (std::system((install + "'" + (root() / "com.obrix.qrtest.desktop").string() + "' -- '" + binary +
                         "/tests/obrix-test-merchant-relay' --bundle '" + bundleDir().string() + "'")
                            .c_str()) != 0)
            return false;
        auto application = platform::Application::sharedApplication();
        application->setMainBundle(std::make_shared<platform::Bundle>(bundleDir().string()));
        application->setDelegate(appDelegate());
        std::string reason;
        if (!application->registerInstance(&reason)) {
            ADD_FAILURE() << "the merchant app could not register: " << reason;
            return false;
        }
        return true;
    }

    void SetUp() override {
        if (!ready_) GTEST_SKIP() << "needs scripts/with-desktop-session (a private session bus and XDG folders)";
        EntryObjectTest::SetUp();
        writeInfo(merchantInfo());
        configureWallet({});
        std::error_code ignored;
        fs::remove(walletDir() / "handoffs.jsonl", ignored);
        appDelegate()->opened.clear();
        gateway_->resetInspection();
    }

    void TearDown() override {
        if (!ready_) return;
        EntryObjectTest::TearDown();
        // Every wallet that a test started has ended: each ends soon after its last return.
        for (pid_t pid : walletPids()) {
            bool ended = runUntil([&] { return ::kill(pid, 0) != 0; }, 10s);
            if (!ended) {
                ::kill(pid, SIGTERM);
                ADD_FAILURE() << "the wallet process " << pid << " did not end";
            }
        }
    }

    static fs::path& root() {
        static fs::path path;
        return path;
    }
    static fs::path bundleDir() { return root() / "merchant"; }
    static fs::path walletDir() { return root() / "wallet"; }
    static std::shared_ptr<MerchantAppDelegate> appDelegate() {
        static auto delegate = std::make_shared<MerchantAppDelegate>();
        return delegate;
    }

    // The merchant app's property list as the framework reads it for this test.
    static void writeInfo(const nlohmann::json& info) {
        std::ofstream(bundleDir() / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" << plistValue(info) << "</plist>\n";
        platform::Application::sharedApplication()->setMainBundle(std::make_shared<platform::Bundle>(bundleDir().string()));
    }

    // What the wallet does on its next hand-off, over its gateway settings.
    static void configureWallet(nlohmann::json choice) {
        choice["gateway"] = gateway_->host();
        choice["caFile"] = gateway_->caFile();
        std::ofstream(walletDir() / "config.json") << choice.dump();
    }

    static std::vector<nlohmann::json> handOffs() {
        std::vector<nlohmann::json> records;
        std::ifstream in(walletDir() / "handoffs.jsonl");
        for (std::string line; std::getline(in, line);) {
            auto record = nlohmann::json::parse(line, nullptr, false);
            if (record.is_object() && record.contains("url")) records.push_back(record);
        }
        return records;
    }

    static std::vector<pid_t> walletPids() {
        std::vector<pid_t> pids;
        std::ifstream in(walletDir() / "pids");
        for (pid_t pid; in >> pid;) pids.push_back(pid);
        return pids;
    }

    // Opens a payment whose one service is the QR wallet: the entry object starts the QR road at once.
    void payByWallet(const std::shared_ptr<PaymentRequestManager>& entry,
                     const SandboxGateway::Merchant& m = SandboxGateway::qrMerchant()) {
        send(entry, m);
    }

    // Opens a payment with every service and taps the wallet's row in the chooser.
    void chooseWallet(const std::shared_ptr<PaymentRequestManager>& entry, const SandboxGateway::Merchant& m) {
        send(entry, m);
        ASSERT_TRUE(runUntil([&] { return chooserInPlace(); }));
        auto rows = chooserRows();
        auto row = std::find(rows.begin(), rows.end(), "QuarnPay");
        ASSERT_NE(row, rows.end());
        ASSERT_TRUE(window->tapView(chooserCell(row - rows.begin())));
    }

    // Waits for the delegate's first outcome, then a while longer for any that should not come.
    bool outcome(const RecordingDelegate& d, std::chrono::milliseconds bound = 30s) {
        const bool arrived = runUntil([&] { return d.calls() > 0; }, bound);
        settle(1500ms);  // no second outcome
        return arrived;
    }

    static inline bool ready_ = false;
};

std::string responseCode(const std::string& stage, const std::string& error) { return stage + "-6" + error; }

TEST_F(QRWalletTest, EveryReturnCodeReachesTheRightDelegateOnceASecondAfterTheReturn) {
    struct Row {
        const char* name;
        std::string code;          // what the wallet returns, chosen by the test; empty: the gateway's word
        SandboxGateway::Merchant merchant;
        std::optional<Codes> failure;  // none: a result
    };
    const std::vector<Row> rows = {
        {"1004 because the gateway says the transaction may be paid", "", SandboxGateway::qrMerchant(), std::nullopt},
        {"1001", "1001", SandboxGateway::qrMerchant(), Codes{responseCode("2500", "9072"), "3"}},
        {"1002", "1002", SandboxGateway::qrMerchant(), Codes{responseCode("2500", "9073"), "1"}},
        {"1003", "1003", SandboxGateway::qrMerchant(), Codes{responseCode("2500", "9074"), "3"}},
        {"1005", "1005", SandboxGateway::qrMerchant(), Codes{responseCode("2500", "9075"), "3"}},
        {"1006", "1006", SandboxGateway::qrMerchant(), Codes{responseCode("2500", "9076"), "2"}},
        {"1007 chosen by the sandbox merchant", "", SandboxGateway::scenario("wallet-1007", "qr"),
         Codes{responseCode("2500", "9077"), "2"}},
        {"1008", "1008", SandboxGateway::qrMerchant(), Codes{responseCode("5100", "9078"), "0"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        configureWallet(row.code.empty() ? nlohmann::json::object() : nlohmann::json{{"retCode", row.code}});
        appDelegate()->opened.clear();
        auto bystander = std::make_shared<TimedDelegate>();
        auto bystanderEntry = PaymentRequestManager::create(bystander);  // registered, never paying
        auto heard = std::make_shared<TimedDelegate>();
        auto entry = PaymentRequestManager::create(heard);
        if (row.merchant.keyId == SandboxGateway::qrMerchant().keyId) payByWallet(entry, row.merchant);
        else chooseWallet(entry, row.merchant);
        ASSERT_TRUE(outcome(*heard));
        ASSERT_EQ(heard->calls(), 1u);
        EXPECT_EQ(bystander->calls(), 0u);
        EXPECT_TRUE(heard->allOnMainThread);
        ASSERT_EQ(appDelegate()->opened.size(), 1u) << "the return came through the open handler";
        EXPECT_TRUE(appDelegate()->allOnMainThread);
        EXPECT_TRUE(appDelegate()->opened[0].answer);
        EXPECT_GE(heard->times[0] - appDelegate()->opened[0].at, 950ms) << "one second after the return";
        if (row.failure) {
            ASSERT_EQ(heard->failures.size(), 1u);
            EXPECT_EQ(codesOf(heard->failures[0]), row.failure) << describe(codesOf(heard->failures[0]));
        } else {
            ASSERT_EQ(heard->results.size(), 1u);
            auto response = std::dynamic_pointer_cast<NonDebitCreditResponse>(heard->results[0]);
            ASSERT_TRUE(response);
            EXPECT_EQ(response->txn_Status(), "00000");
        }
        EXPECT_FALSE(entry->token()) << "the observer removed itself";
        EXPECT_EQ(merchantSubviews(), static_cast<std::size_t>(originalSize)) << "nothing of the QR road stays";
        auto records = handOffs();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back()["source"], kMerchantId);
        EXPECT_EQ(records.back()["urlscheme"], kReturnScheme);
    }
}

TEST_F(QRWalletTest, ReturnURLsThatCarryNoOutcome) {
    struct Row {
        const char* name;
        std::string query;
        bool answer;
        bool result;  // a result reaches the delegate
    };
    const std::vector<Row> rows = {
        {"a code outside the table", "source=com.quarnpay.wallet&retCode=1009", true, false},
        {"the empty code", "source=com.quarnpay.wallet&retCode=", true, false},
        {"no retCode", "source=com.quarnpay.wallet", false, false},
        {"no source", "retCode=1004", false, false},
        {"a retCode item without '='", "source=com.quarnpay.wallet&retCode&other=1", false, false},
        {"a source item without '='", "source&retCode=1004", false, false},
        {"a value that does not decode the second time", "source=w&retCode=%2510%25zz", false, false},
        {"100%2534 decodes twice to 1004", "source=com.quarnpay.wallet&retCode=100%2534", true, true},
        {"other items are ignored, a later item replaces an earlier one",
         "retCode=1009&x=1&source=w&retCode=1004&y", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        configureWallet({{"query", row.query}});
        appDelegate()->opened.clear();
        auto heard = std::make_shared<TimedDelegate>();
        auto entry = PaymentRequestManager::create(heard);
        payByWallet(entry);
        ASSERT_TRUE(runUntil([&] { return !appDelegate()->opened.empty(); }, 30s));
        EXPECT_EQ(appDelegate()->opened[0].answer, row.answer);
        settle(2000ms);  // an outcome that must not come would come now
        EXPECT_EQ(heard->results.size(), row.result ? 1u : 0u);
        EXPECT_TRUE(heard->failures.empty());
        EXPECT_EQ(entry->token() != nullptr, !row.result) << "without an outcome the observer stays registered";
    }
}

TEST_F(QRWalletTest, TheHandOffCarriesTheEncodedQrDataTheBundleIdentifierAndTheReturnScheme) {
    LogCapture log;
    auto entry = PaymentRequestManager::create(delegate);
    chooseWallet(entry, SandboxGateway::scenario("special-qr-data", "qr"));
    ASSERT_TRUE(outcome(*delegate));
    auto records = handOffs();
    ASSERT_EQ(records.size(), 1u);
    const std::string url = records[0]["url"];
    EXPECT_EQ(url, "quarnpay://payment/QRCode?qrdata=a%26b%2Bc%20d%3De?f/g~h%25i&source=" + kMerchantId +
                       "&urlscheme=" + kReturnScheme);
    EXPECT_EQ(records[0]["qrdata"], kSpecialQrData);
    EXPECT_EQ(records[0]["inquiry"]["known"], true) << "the gateway knows the transaction by its QR data";
    ASSERT_EQ(delegate->results.size(), 1u);
    EXPECT_TRUE(log.contains("[PaymentRequestManager] Application URL : quarnpay://payment/QRCode"));
    EXPECT_FALSE(log.mentions(kSpecialQrData) || log.mentions("qrdata=")) << "the QR data stays out of the log";
    EXPECT_TRUE(log.contains("[PaymentRequestManager] Application can open with : 1"));
    EXPECT_TRUE(log.contains("Payment URL: quarnpay://payment/"));
    EXPECT_TRUE(log.contains("[PaymentRequestManager] Bundle main BundleIdentifier :  " + kMerchantId));
    EXPECT_TRUE(log.contains("[PaymentRequestManager] App Source: com.quarnpay.wallet"));
    EXPECT_FALSE(log.mentions(SandboxGateway::scenario("special-qr-data", "qr").keyId));
}

// A whole wallet payment: no line of the logger or the system log holds the merchant's request, its
// signature, its reference or the key identifier.
TEST_F(QRWalletTest, NoLogLineOfAWalletPaymentHoldsItsSecrets) {
    SecretWatch watch;
    const auto m = SandboxGateway::qrMerchant();
    const std::string txnReq =
        nlohmann::json{{"msg", {{"merchantTxnRef", "REDACT-QR-2286"}, {"amount", "12.50"}}}}.dump();
    const std::string requestHmac = SandboxGateway::hmacFor(txnReq, m.secret);
    auto entry = PaymentRequestManager::create(delegate);
    send(entry, m, std::make_shared<PaymentRequest>(requestHmac, txnReq));
    ASSERT_TRUE(outcome(*delegate));
    ASSERT_EQ(delegate->results.size(), 1u);
    auto records = handOffs();
    ASSERT_FALSE(records.empty());
    const std::string qrData = records[0]["qrdata"];
    watch.expectNoneOf({txnReq, requestHmac, "REDACT-QR-2286", m.keyId, m.secret, qrData});
}

TEST_F(QRWalletTest, EveryHandOffFailureReachesTheDelegateWithItsCode) {
    const Codes cannotOpen{responseCode("5100", "9071"), "0"};
    const Codes urlSettings{responseCode("5100", "9076"), "0"};
    auto without = [](const char* key) {
        auto info = merchantInfo();
        info.erase(key);
        return info;
    };
    auto withURLType = [](nlohmann::json type) {
        auto info = merchantInfo();
        info["CFBundleURLTypes"] = nlohmann::json::array({type});
        return info;
    };
    struct Row {
        const char* name;
        nlohmann::json info;
        std::optional<std::string> walletScheme;  // through the target-wallet send
        bool withDelegate;
        std::optional<Codes> failure;
        bool payloadRequested;
        bool walletOpened;
    };
    const std::vector<Row> rows = {
        {"no wallet installed", merchantInfo(), "obrixnowallet", true, cannotOpen, false, false},
        {"the wallet's scheme is not among the queried schemes", merchantInfo(), "obrixunlisted", true, cannotOpen,
         false, false},
        {"no URL types", without("CFBundleURLTypes"), std::nullopt, true, urlSettings, true, false},
        {"no bundle identifier", without("CFBundleIdentifier"), std::nullopt, true, urlSettings, true, false},
        {"an empty scheme list",
         withURLType({{"CFBundleURLName", kMerchantId}, {"CFBundleURLSchemes", nlohmann::json::array()}}),
         std::nullopt, true, urlSettings, true, false},
        {"an empty URL name", withURLType({{"CFBundleURLName", ""}, {"CFBundleURLSchemes", {kReturnScheme}}}),
         std::nullopt, true, urlSettings, true, false},
        {"a URL name that differs", withURLType({{"CFBundleURLName", "com.other"}, {"CFBundleURLSchemes", {kReturnScheme}}}),
         std::nullopt, true, urlSettings, true, false},
        {"a URL name that differs, without a delegate",
         withURLType({{"CFBundleURLName", "com.other"}, {"CFBundleURLSchemes", {kReturnScheme}}}), std::nullopt,
         false, std::nullopt, true, true},
        {"an empty stored wallet scheme", merchantInfo(), "", true, cannotOpen, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        writeInfo(row.info);
        gateway_->resetInspection();
        std::error_code ignored;
        fs::remove(walletDir() / "handoffs.jsonl", ignored);
        auto heard = std::make_shared<TimedDelegate>();
        auto entry = PaymentRequestManager::create(row.withDelegate ? heard : nullptr);
        auto m = SandboxGateway::qrMerchant();
        sendReturned = false;
        if (row.walletScheme)
            entry->sendPaymentRequestWithTargetQrWalletWithApiKey(m.keyId, requestFor(m), "com.example.wallet",
                                                                  *row.walletScheme, merchant);
        else
            entry->sendPaymentRequest(m.keyId, requestFor(m), merchant);
        sendReturned = true;
        if (row.failure) {
            ASSERT_TRUE(outcome(*heard));
            ASSERT_EQ(heard->failures.size(), 1u);
            EXPECT_EQ(codesOf(heard->failures[0]), row.failure) << describe(codesOf(heard->failures[0]));
            EXPECT_TRUE(heard->allAfterSendReturned);
        } else {
            ASSERT_TRUE(runUntil([&] { return !handOffs().empty(); }, 30s)) << "the wallet is opened all the same";
            ASSERT_TRUE(runUntil([&] { return !appDelegate()->opened.empty(); }, 30s));
            settle(1500ms);  // no outcome comes
        }
        EXPECT_EQ(heard->calls(), row.failure ? 1u : 0u);
        EXPECT_EQ(!gateway_->lastReceived("getApsQrData").is_null(), row.payloadRequested);
        EXPECT_EQ(!handOffs().empty(), row.walletOpened);
        EXPECT_FALSE(entry->loadingView()) << "no overlay stays";
        EXPECT_EQ(merchantSubviews(), static_cast<std::size_t>(originalSize));
        if (std::string(row.name) == "no URL types") {
            EXPECT_TRUE(log.contains("[Obrix SDK] Warning !!!. Merchant App needs to implement URL identifier in "
                                     "info.list. Refer to spec"));
            EXPECT_TRUE(log.contains("[Obrix SDK] Include - URL types"));
            EXPECT_TRUE(log.contains("[Obrix SDK] Include - LSApplicationQueriesSchemes"));
        }
        if (std::string(row.name) == "no wallet installed") {
            EXPECT_TRUE(log.contains("No App installed that can handle the scheme: [obrixnowallet] is invalid. Unable "
                                     "to initiate QR payment"));
        }
        appDelegate()->opened.clear();
    }
}

TEST_F(QRWalletTest, AFailedPayloadRequestIsReportedOneSecondAfterTheOverlayWent) {
    auto heard = std::make_shared<TimedDelegate>();
    auto entry = PaymentRequestManager::create(heard);
    chooseWallet(entry, SandboxGateway::scenario("status-500", "qr"));
    ASSERT_TRUE(runUntil([&] { return entry->loadingView() != nullptr; }, 10s)) << "the payload waits under an overlay";
    auto overlay = entry->loadingView();
    ASSERT_TRUE(runUntil([&] { return !entry->loadingView(); }, 30s));
    const auto hidden = Clock::now();
    EXPECT_TRUE(overlay->view()->isHidden());
    ASSERT_TRUE(outcome(*heard));
    ASSERT_EQ(heard->failures.size(), 1u);
    EXPECT_EQ(heard->failures[0]->responseCode().value_or("").rfind("2500-6", 0), 0u);
    EXPECT_GE(heard->times[0] - hidden, 950ms);
    EXPECT_TRUE(handOffs().empty()) << "the wallet stays closed";
    EXPECT_TRUE(entry->token()) << "the payload failure leaves the observer registered";
}

TEST_F(QRWalletTest, OnlyTheEntryObjectThatHandedOffHearsTheWallet) {
    std::weak_ptr<PaymentRequestManager> firstGone;
    std::weak_ptr<TimedDelegate> firstDelegateGone;
    auto first = std::make_shared<TimedDelegate>();
    {
        // The first payment fails before its hand-off: no wallet for the scheme it names.
        auto entry = PaymentRequestManager::create(first);
        auto m = SandboxGateway::qrMerchant();
        entry->sendPaymentRequestWithTargetQrWalletWithApiKey(m.keyId, requestFor(m), "com.example.wallet",
                                                              "obrixnowallet", merchant);
        ASSERT_TRUE(outcome(*first));
        ASSERT_EQ(first->failures.size(), 1u);
        EXPECT_TRUE(entry->token()) << "the failure leaves the observer registered";
        firstGone = entry;
    }
    ASSERT_TRUE(runUntil([&] { return firstGone.expired(); }, 5s))
        << "after its failure nothing holds the entry object the merchant let go";

    // A second entry object, whose own failure is kept by the merchant, and a third that pays.
    auto second = std::make_shared<TimedDelegate>();
    auto kept = PaymentRequestManager::create(second);
    {
        auto m = SandboxGateway::qrMerchant();
        kept->sendPaymentRequestWithTargetQrWalletWithApiKey(m.keyId, requestFor(m), "com.example.wallet",
                                                             "obrixnowallet", merchant);
        ASSERT_TRUE(outcome(*second));
    }
    auto third = std::make_shared<TimedDelegate>();
    {
        auto paying = PaymentRequestManager::create(third);
        payByWallet(paying);
        firstGone = paying;
    }
    ASSERT_TRUE(outcome(*third)) << "a hand-off that waits keeps its entry object";
    ASSERT_EQ(third->results.size(), 1u);
    EXPECT_EQ(first->calls(), 1u);
    EXPECT_EQ(second->calls(), 1u) << "the earlier failure's entry object hears nothing of the later payment";
    EXPECT_TRUE(kept->token());
    EXPECT_TRUE(runUntil([&] { return firstGone.expired(); }, 5s)) << "after its outcome the paying object goes";
}

TEST_F(QRWalletTest, AnEarlyFailureLetsGoOfTheEntryObjectAndItsDelegate) {
    struct Row {
        const char* name;
        std::optional<std::string> keyId;
        SandboxGateway::Merchant merchant;
    };
    const std::vector<Row> rows = {
        {"no key identifier", "", SandboxGateway::qrMerchant()},
        {"the service list fails", std::nullopt, SandboxGateway::scenario("status-500")},
        {"the service list is empty", std::nullopt, SandboxGateway::scenario("empty-service-list")},
        {"the QR payload request fails", std::nullopt, SandboxGateway::scenario("status-500", "qr")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::weak_ptr<PaymentRequestManager> entryGone;
        std::weak_ptr<RecordingDelegate> delegateGone;
        std::size_t calls = 0;
        {
            auto heard = std::make_shared<RecordingDelegate>();
            auto entry = PaymentRequestManager::create(heard);
            entryGone = entry;
            delegateGone = heard;
            entry->sendPaymentRequest(row.keyId.value_or(row.merchant.keyId), requestFor(row.merchant), merchant);
            if (std::string(row.name) == "the QR payload request fails") {
                ASSERT_TRUE(runUntil([&] { return chooserInPlace(); }));
                auto rows = chooserRows();
                auto wallet = std::find(rows.begin(), rows.end(), "QuarnPay");
                ASSERT_NE(wallet, rows.end());
                ASSERT_TRUE(window->tapView(chooserCell(wallet - rows.begin())));
            }
            ASSERT_TRUE(outcome(*heard));
            calls = heard->calls();
            EXPECT_TRUE(entry->token()) << "the failure leaves the observer registered";
        }
        EXPECT_EQ(calls, 1u);
        EXPECT_TRUE(runUntil([&] { return entryGone.expired() && delegateGone.expired(); }, 5s))
            << "the observer holds neither once the payment has failed";
        EXPECT_EQ(platform::NotificationCenter::defaultCenter()->observerCount(), 0u)
            << "an entry object that is gone leaves no observer behind";
    }
}

TEST_F(QRWalletTest, ASecondReturnURLIsAnsweredButReachesNoDelegate) {
    configureWallet({{"returns", 2}, {"returnIntervalMs", 2500}});
    auto entry = PaymentRequestManager::create(delegate);
    payByWallet(entry);
    ASSERT_TRUE(runUntil([&] { return appDelegate()->opened.size() == 2; }, 30s));
    settle(2000ms);  // the second return reaches no delegate
    EXPECT_TRUE(appDelegate()->opened[0].answer);
    EXPECT_TRUE(appDelegate()->opened[1].answer);
    ASSERT_EQ(delegate->calls(), 1u);
    EXPECT_EQ(delegate->results.size(), 1u);
}

}  // namespace
}  // namespace obrix::test
