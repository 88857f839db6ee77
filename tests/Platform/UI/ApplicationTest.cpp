/*
 * Checks which URLs the application says it can open, and that opening one starts the desktop's
 * handler and reports back on the main queue. A private desktop made of folders, environment
 * variables and a shell script is built before main, and the fixture points the shared application
 * at a bundle inside it. The script records the URL it is given in a file, which a test reads
 * back. Completions need the main queue to run, so every opening is followed by runUntil. The URL
 * parsing test at the end uses none of this.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Application.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/URL.h"
#include "support/TestTime.h"

namespace obrix::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A desktop of its own: a handler for "obrixwallet" and "obrixunlisted", none for "obrixnohandler". Set up
// before main, so that GIO reads these folders from its first use on.
struct Desktop {
    // The process id keeps test processes that run at the same time out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("obrix-desktop-" + std::to_string(::getpid()));
    fs::path record = root / "opened.txt";
    fs::path bundle = root / "merchant";

    Desktop() {
        fs::create_directories(root / "data" / "applications");
        fs::create_directories(root / "config");
        fs::create_directories(root / "system");
        fs::create_directories(bundle);
        const fs::path script = root / "wallet.sh";
        // The script writes a .part file and renames it, so the record appears complete: whoever
        // sees that it exists can read the whole URL. The quoted "$1" keeps the & signs from
        // meaning anything to the shell, and printf adds no line end.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << ".part' && mv '"
                              << record.string() << ".part' '" << record.string() << "'\n";
        // Exec starts the script directly, so it needs the right to be executed.
        fs::permissions(script, fs::perms::owner_all);
        // Claims both schemes. The %u in Exec passes the URL to the script as its first argument.
        std::ofstream(root / "data" / "applications" / "obrix-test-wallet.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test Wallet\nNoDisplay=true\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/obrixwallet;x-scheme-handler/obrixunlisted;\n";
        // Names the entry as the default for both schemes, as no cache of MIME types is built in
        // these folders.
        std::ofstream(root / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/obrixwallet=obrix-test-wallet.desktop\n"
               "x-scheme-handler/obrixunlisted=obrix-test-wallet.desktop\n";
        // Lists obrixwallet and obrixnohandler but leaves out obrixunlisted. Together with the
        // handlers above this gives a scheme that is listed and handled, one only handled and one
        // only listed.
        std::ofstream(bundle / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>com.example.merchant</string>"
               "<key>LSApplicationQueriesSchemes</key><array><string>obrixwallet</string>"
               "<string>obrixnohandler</string></array></dict></plist>\n";
        // The files above are closed by now, since their streams were temporaries. The user's
        // folders point to them and the system's to an empty one, so handlers installed on the
        // machine are not found.
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root / "system").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root / "system").c_str(), 1);
        setenv("XDG_CURRENT_DESKTOP", "", 1);
    }
    // The error code takes the place of an exception, which must not leave a destructor.
    ~Desktop() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Desktop& desktop() {
    static Desktop instance;
    return instance;
}
// Initialising this constant calls desktop() before main, and the comma operator then yields true.
// Left to the first test, the variables might be set after GIO had read the old ones.
const bool desktopReady = (desktop(), true);

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktopReady);
        // The application is shared by the process and one test gives it a bundle without a list,
        // so the bundle is set again before each test.
        Application::sharedApplication()->setMainBundle(std::make_shared<Bundle>(desktop().bundle.string()));
    }
};

TEST_F(ApplicationTest, CanOpenOnlyListedSchemesThatHaveAHandler) {
    struct Case {
        const char* name;
        std::string url;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"listed with a handler", "obrixwallet://payment/", true},
        {"schemes compare without case", "ObrixWallet://payment/", true},
        {"a handler but not listed", "obrixunlisted://payment/", false},
        {"listed but no handler", "obrixnohandler://payment/", false},
        {"neither", "obrixnothing://payment/", false},
    };
    auto application = Application::sharedApplication();
    for (const auto& c : cases) {
        auto url = URL::URLWithString(c.url);
        ASSERT_TRUE(url) << c.name;
        EXPECT_EQ(application->canOpenURL(url), c.expected) << c.name;
    }
    // A null URL is answered with false.
    EXPECT_FALSE(application->canOpenURL(nullptr));
}

TEST_F(ApplicationTest, WithoutAQueriedSchemesListNothingCanBeOpened) {
    // The folder "none" is never created, so this bundle has no Info.plist. The scheme still has
    // its handler and is refused for want of the list alone.
    Application::sharedApplication()->setMainBundle(std::make_shared<Bundle>((desktop().root / "none").string()));
    EXPECT_FALSE(Application::sharedApplication()->canOpenURL(URL::URLWithString("obrixwallet://payment/")));
}

TEST_F(ApplicationTest, OpeningStartsTheHandlerWithTheURLAndCompletesOnTheMainQueue) {
    // Holds %3D and several & signs, so the comparison at the end also shows that nothing was
    // decoded or cut on the way to the handler.
    const std::string text = "obrixwallet://payment/QRCode?qrdata=abc%3D&source=com.example.merchant&urlscheme=merchant";
    // Stays empty until the completion runs, which tells "not called yet" from "called with
    // false".
    std::optional<bool> result;
    bool onMain = false;
    Application::sharedApplication()->openURL(URL::URLWithString(text),
                                              {{ApplicationOpenURLOptionUniversalLinksOnly, false}}, [&](bool success) {
                                                  onMain = MainQueue::isMainThread();
                                                  result = success;
                                              });
    ASSERT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, test::scaled(10s)));
    EXPECT_TRUE(*result);
    EXPECT_TRUE(onMain);
    // The handler runs in a process of its own and writes its record there.
    ASSERT_TRUE(MainQueue::runUntil([&] { return fs::exists(desktop().record); }, test::scaled(10s)));
    std::ifstream in(desktop().record);
    std::stringstream opened;
    opened << in.rdbuf();
    EXPECT_EQ(opened.str(), text);
}

TEST_F(ApplicationTest, OpeningFromAWorkerThreadCompletesOnTheMainQueue) {
    struct Row { const char* what; std::shared_ptr<URL> url; bool opened; };
    const Row rows[] = {
        {"a scheme with a handler", URL::URLWithString("obrixwallet://payment/worker"), true},
        {"a scheme without a handler", URL::URLWithString("obrixnohandler://payment/"), false},
        {"no URL", nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::atomic<int> calls{0};
        std::optional<bool> result;
        bool onMain = false;
        // The completion writes to locals of this round by reference. The round waits until it has
        // run, so they are still there.
        std::thread worker([&] {
            Application::sharedApplication()->openURL(row.url, {}, [&](bool success) {
                onMain = MainQueue::isMainThread();
                result = success;
                ++calls;
            });
        });
        // The main queue does not run during the join, so openURL has to return without waiting
        // for its completion.
        worker.join();
        ASSERT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, test::scaled(10s))) << "the completion never ran";
        EXPECT_EQ(*result, row.opened);
        EXPECT_TRUE(onMain);
        test::expectQuietFor(100ms);  // no second call
        EXPECT_EQ(calls.load(), 1);
    }
}

TEST_F(ApplicationTest, OpeningFailsWithoutAHandlerOrURL) {
    // The empty pointer is the case without a URL: its completion still runs, with false.
    for (auto url : {URL::URLWithString("obrixnohandler://payment/"), std::shared_ptr<URL>()}) {
        std::optional<bool> result;
        Application::sharedApplication()->openURL(url, {}, [&](bool success) { result = success; });
        ASSERT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, test::scaled(10s)));
        EXPECT_FALSE(*result);
    }
}

TEST(URLParsing, OnlyAbsoluteURLsAreMade) {
    // Text needs a scheme to become a URL, so "://payment" with nothing before the colon is
    // refused. The scheme is given in lower case: QuarnPay reads as quarnpay.
    struct Case {
        const char* text;
        bool made;
        std::string scheme;
    };
    const std::vector<Case> cases = {
        {"quarnpay://payment/", true, "quarnpay"},
        {"QuarnPay://payment/QRCode?qrdata=a%20b", true, "quarnpay"},
        {"://payment/QRCode?qrdata=x", false, ""},
        {"no scheme at all", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        auto url = URL::URLWithString(c.text);
        EXPECT_EQ(url != nullptr, c.made) << c.text;
        if (url) {
            EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        }
    }
    // The query is returned as written, with %20 still in it. If it were decoded here, an encoded
    // & could no longer be told from a separator.
    auto url = URL::URLWithString("quarnpay://payment/QRCode?qrdata=a%20b&source=s");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), std::string("payment"));
    EXPECT_EQ(url->path(), "/QRCode");
    EXPECT_EQ(url->query(), std::string("qrdata=a%20b&source=s"));
}

}  // namespace
}  // namespace obrix::platform
