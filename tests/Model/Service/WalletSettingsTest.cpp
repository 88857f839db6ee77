/*
 * Checks the wallet title, scheme, bundle identifier and logo that PaymentRequestManager keeps as
 * static state shared between entry objects. Creating an entry writes defaults for all but the
 * logo, setters and sends change the values, and the static readers show the result. Because the
 * state outlives a test, order matters: the first test must run before anything in the process
 * calls create.
 */
#include <gtest/gtest.h>

#include <obrix/Model/Service/PaymentRequestManager.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/ViewController.h>
#include <obrix/Util/Settings.h>

#include "Platform/UI/Image.h"
#include "support/LogCapture.h"
#include "support/TestTime.h"

namespace obrix {
namespace {

// First in this program: no entry object has been made yet.
TEST(WalletSettings, AbsentBeforeAnyEntryObject) {
    EXPECT_FALSE(PaymentRequestManager::QR_APP_TITLE());
    EXPECT_FALSE(PaymentRequestManager::QR_APP_BUNDLE_ID());
    EXPECT_FALSE(PaymentRequestManager::QR_APP_SCHEME());
}

TEST(WalletSettings, ReadRuleAndSetters) {
    // Capturing starts before create, so that the emptiness check below covers what the
    // initialisers do.
    test::LogCapture log;
    auto entry = PaymentRequestManager::create();
    EXPECT_EQ(PaymentRequestManager::QR_APP_SCHEME(), "quarnpay");
    EXPECT_EQ(PaymentRequestManager::QR_APP_TITLE(), "QuarnPay");
    EXPECT_EQ(PaymentRequestManager::QR_APP_BUNDLE_ID(), Settings::shared().defaultWalletBundleIdentifier);
    EXPECT_TRUE(log.lines().empty()) << "the initialisers write the defaults without the setters";

    struct Row {
        const char* what;
        std::optional<std::string> value;
        std::optional<std::string> reads;
    };
    // Absent and empty differ: the reader replaces an empty title with QuarnPay but passes an
    // absent one through. The last row's call writes the title line that the final log check looks
    // for.
    for (const auto& row : {Row{"empty reads as the default", "", "QuarnPay"}, Row{"absent stays absent", std::nullopt, std::nullopt},
                            Row{"a title", "Merchant Wallet", "Merchant Wallet"}}) {
        entry->setQrWalletAppDisplayDetails(row.value, nullptr);
        EXPECT_EQ(PaymentRequestManager::QR_APP_TITLE(), row.reads) << row.what;
    }
    entry->setQrWalletApp("com.example.wallet", "");
    EXPECT_EQ(PaymentRequestManager::QR_APP_SCHEME(), "quarnpay");
    // The default is filled in on reading, so the raw value stays empty while QR_APP_SCHEME gives
    // quarnpay.
    EXPECT_EQ(PaymentRequestManager::storedQrAppScheme(), "") << "stored unchanged";
    EXPECT_EQ(PaymentRequestManager::QR_APP_BUNDLE_ID(), "com.example.wallet");
    // The expected text ends after the last "to" because the scheme passed in is empty.
    EXPECT_TRUE(log.contains("Set QR APP BUNDLE to com.example.wallet, Set QR APP SCHEME to "));
    EXPECT_TRUE(log.contains("Set QR APP TITLE to Merchant Wallet, Set QR APP LOGO to user provided logo"));
}

TEST(WalletSettings, WhichOperationResetsWhat) {
    auto entry = PaymentRequestManager::create();
    auto logo = std::make_shared<platform::Image>("logo", "/tmp/logo.png");

    // The plain send puts everything back, the logo included, before its checks.
    entry->setQrWalletAppDisplayDetails("Merchant Wallet", logo);
    entry->setQrWalletApp("com.example.wallet", "mwallet");
    // The empty key and null arguments make this send fail, yet the defaults still come back. A
    // wallet chosen through the setters therefore does not survive even a failed plain send.
    entry->sendPaymentRequest("", nullptr, nullptr);
    EXPECT_EQ(PaymentRequestManager::QR_APP_TITLE(), "QuarnPay");
    EXPECT_FALSE(PaymentRequestManager::storedQrAppLogo());
    EXPECT_EQ(PaymentRequestManager::QR_APP_SCHEME(), "quarnpay");

    // The target-wallet send names the wallet and keeps the title and logo.
    entry->setQrWalletAppDisplayDetails("Merchant Wallet", logo);
    entry->sendPaymentRequestWithTargetQrWalletWithApiKey("", nullptr, "com.example.wallet", "mwallet", nullptr);
    EXPECT_EQ(PaymentRequestManager::QR_APP_TITLE(), "Merchant Wallet");
    EXPECT_EQ(PaymentRequestManager::storedQrAppLogo(), logo);
    // The scheme and bundle identifier come from the send's own arguments, although this send
    // fails too.
    EXPECT_EQ(PaymentRequestManager::QR_APP_SCHEME(), "mwallet");
    EXPECT_EQ(PaymentRequestManager::QR_APP_BUNDLE_ID(), "com.example.wallet");

    // A second entry object resets what the first set, except the logo.
    auto second = PaymentRequestManager::create();
    // The values are static, so making a second object changes what is read even though nothing
    // was called on the first.
    EXPECT_EQ(PaymentRequestManager::QR_APP_TITLE(), "QuarnPay");
    EXPECT_EQ(PaymentRequestManager::QR_APP_SCHEME(), "quarnpay");
    EXPECT_EQ(PaymentRequestManager::QR_APP_BUNDLE_ID(), Settings::shared().defaultWalletBundleIdentifier);
    EXPECT_EQ(PaymentRequestManager::storedQrAppLogo(), logo);
    test::expectQuietFor(std::chrono::milliseconds(50));  // the failed sends' reports, to nobody, land here
}

}  // namespace
}  // namespace obrix
