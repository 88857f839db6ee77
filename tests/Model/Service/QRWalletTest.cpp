// The QR wallet road end to end: the entry object hands the payment to the sandbox wallet through the
// desktop's URL handling, and the wallet's return comes back through this running app's open handler.
// Runs inside scripts/with-desktop-session (a private session bus, temporary HOME and XDG folders).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gio/gio.h>

#include <obrix/Model/Messages/Response/NonDebitCreditResponse.h>
#include <obrix/Platform/UI/Application.h>
#include <obrix/Platform/UI/ApplicationDelegate.h>
#include <obrix/Util/SystemLog.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "support/LogCapture.h"
#include "support/SecretWatch.h"
#include "support/EntryObjectSupport.h"
#include "support/ServiceTestSupport.h"

namespace obrix::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The desktop entry written in prepareDesktop spells this identifier out in its file name, and
// merchantInfo uses it for both the bundle identifier and the URL name. Change all of them
// together: the rows with a differing URL name expect such a payment to be refused.
const std::string kMerchantId = "com.obrix.qrtest";
// It stands in both the property list and the MimeType line of the desktop entry. The first tells
// the wallet where to return, the second lets the desktop find this app for such a URL, so the two
// must agree.
const std::string kReturnScheme = "obrixqrtest";
// Mixes characters that must be escaped in a query value (ampersand, plus, space, equals, percent)
// with three that the expected URL leaves alone (question mark, slash, tilde).
const std::string kSpecialQrData = "a&b+c d=e?f/g~h%i";

// An unset variable and an empty one both come back as the empty string. A null pointer must not
// reach the std::string constructor, hence the test.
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

// Stands for the merchant's own application delegate: it passes the URL straight to handleOpenURL
// and keeps the answer. One instance serves the whole suite, so tests clear opened before they
// count or index it.
class MerchantAppDelegate : public platform::ApplicationDelegate {
public:
    bool openURL(platform::Application&, const std::string& url, const nlohmann::ordered_json&) override {
        const bool answer = PaymentRequestManager::handleOpenURL(url);
        // The time is taken after handleOpenURL has answered, so time spent inside that call is
        // not part of the delay that tests measure from here to the delegate's outcome.
        opened.push_back({url, answer, Clock::now()});
        // The flag only ever drops to false; nothing here raises it again, so one call on another
        // thread shows up in later checks too.
        if (!platform::MainQueue::isMainThread()) allOnMainThread = false;
        return answer;
    }
    std::vector<OpenedURL> opened;
    bool allOnMainThread = true;
};

// Notes when each outcome arrived.
class TimedDelegate : public RecordingDelegate {
public:
    // The time is noted before the base class records the outcome. Results and failures share the
    // one list, so times[0] is the first outcome of either kind and does not line up with an index
    // into results or failures alone.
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
    // Nested braces become JSON by shape: a list of pairs that start with a string is an object,
    // other lists are arrays. The URL types are thus an array holding one object. The scheme
    // obrixnowallet is queried although the suite installs no handler for it, which gives the case
    // of a permitted scheme without a wallet.
    return {{"CFBundleIdentifier", kMerchantId},
            {"CFBundleURLTypes", {{{"CFBundleURLName", kMerchantId}, {"CFBundleURLSchemes", {kReturnScheme}}}}},
            {"LSApplicationQueriesSchemes", {"quarnpay", "obrixnowallet"}}};
}

// Builds the XML by recursion: the array ["a&b"] becomes an array element around a string element
// with the text a&amp;b. Pass only strings, arrays and objects, since whatever is neither string
// nor array is treated as a dictionary. Keys are written as they are, so they must need no
// escaping.
std::string plistValue(const nlohmann::json& value) {
    if (value.is_string()) {
        std::string text = value.get<std::string>(), escaped;
        // Each source character is replaced once while the result is built, so the ampersand of an
        // entity just added is not escaped again.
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

// The desktop is prepared once for the suite, and the tests then talk to the wallet process
// through files in its state folder: config.json steers it, handoffs.jsonl tells what it was
// opened with, and pids names its processes. The gateway, window, merchant and plain delegate come
// from the base fixture.
class QRWalletTest : public EntryObjectTest {
protected:
    static void SetUpTestSuite() {
        EntryObjectTest::SetUpTestSuite();
        // The result is stored and not asserted, so that a run outside a desktop session skips its
        // tests in SetUp instead of failing them.
        ready_ = prepareDesktop();
    }

    // Registers the sandbox wallet and this test app as the desktop's handlers of their schemes, and this
    // process as the running instance of the merchant app.
    static bool prepareDesktop() {
        if (env("DBUS_SESSION_BUS_ADDRESS").empty() || env("XDG_DATA_HOME").empty() || env("XDG_STATE_HOME").empty())
            return false;
        // The root must be set before anything else here, because bundleDir and walletDir are
        // worked out from it on each call and would otherwise be relative paths.
        root() = fs::path(env("XDG_STATE_HOME")) / "qr-test";
        fs::create_directories(bundleDir());
        fs::create_directories(walletDir());
        writeInfo(merchantInfo());
        const std::string source = OBRIX_TEST_SOURCE_DIR, binary = OBRIX_TEST_BINARY_DIR;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement. The install script run further down therefore reads a complete entry.
        std::ofstream(root() / "com.obrix.qrtest.desktop")
            << "[Desktop Entry]\nType=Application\nName=QR test merchant\nExec=relay %u\nNoDisplay=true\n"
               "MimeType=x-scheme-handler/" << kReturnScheme << ";\n";
        // This is the common front of two commands and ends just before the desktop file. Each use
        // adds that file, then a double dash and the program with its options. Paths stand between
        // single quotes for the shell, so they must not hold a single quote themselves.
        const std::string install = source + "/scripts/install-url-handler --data-home '" + env("XDG_DATA_HOME") +
                                    "' --config-home '" + env("XDG_CONFIG_HOME") + "' ";
        // The state folder is fixed in the installed command, because the desktop starts the
        // wallet and the test cannot hand it arguments later. Whatever a test wants to vary goes
        // through config.json in that folder.
        if (std::system((install + "'" + source + "/tools/sandbox-wallet/com.quarnpay.wallet.desktop' -- '" + binary +
                         "/tools/sandbox-wallet/obrix-sandbox-wallet' --state-dir '" + walletDir().string() + "'")
                            .c_str()) != 0)
            return false;
        // For a return URL the desktop starts this relay, not the test program. It is given the
        // bundle folder so that it can tell which app the URL is meant for.
        if (std::system((install + "'" + (root() / "com.obrix.qrtest.desktop").string() + "' -- '" + binary +
                         "/tests/obrix-test-merchant-relay' --bundle '" + bundleDir().string() + "'")
                            .c_str()) != 0)
            return false;
        // Bundle and delegate are in place before the instance registers, so a URL that arrives
        // right after registration already meets the merchant's identity and its open handler.
        auto application = platform::Application::sharedApplication();
        application->setMainBundle(std::make_shared<platform::Bundle>(bundleDir().string()));
        application->setDelegate(appDelegate());
        std::string reason;
        if (!application->registerInstance(&reason)) {
            // A missing session only leads to skipped tests, but a refused registration inside a
            // usable session is a real error, so it is reported as a failure as well.
            ADD_FAILURE() << "the merchant app could not register: " << reason;
            return false;
        }
        return true;
    }

    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so the base fixture is not set up. TearDown still runs
        // after a skip and makes the same check before it touches the base.
        if (!ready_) GTEST_SKIP() << "needs scripts/with-desktop-session (a private session bus and XDG folders)";
        EntryObjectTest::SetUp();
        // Some tests write a property list with missing or differing entries. Restoring the full
        // one here, together with the plain wallet settings, frees each test from what ran before
        // it.
        writeInfo(merchantInfo());
        configureWallet({});
        std::error_code ignored;
        // handOffs reads the whole file, so records left by an earlier test would count as wallet
        // openings of this one. A file that does not exist is fine.
        fs::remove(walletDir() / "handoffs.jsonl", ignored);
        appDelegate()->opened.clear();
        gateway_->resetInspection();
    }

    void TearDown() override {
        if (!ready_) return;
        EntryObjectTest::TearDown();
        awaitWalletsEnded();
    }

    // Every wallet that a test started has ended: each ends soon after its last return.
    static void awaitWalletsEnded() {
        // Signal 0 delivers nothing and only asks whether the process exists. Nothing here empties
        // the pids file, so the list keeps wallets of earlier tests as well; those are gone and
        // count as ended. A wallet that outlives the wait is told to stop, so it cannot return
        // into a later test.
        for (pid_t pid : walletPids()) {
            bool ended = runUntil([&] { return ::kill(pid, 0) != 0; }, 10s);
            if (!ended) {
                ::kill(pid, SIGTERM);
                ADD_FAILURE() << "the wallet process " << pid << " did not end";
            }
        }
    }

    // Starts a program (found on PATH) with its output in a file.
    static pid_t spawn(const std::vector<std::string>& command, const fs::path& out) {
        // The pointers refer to the strings in command, which outlive the call. The list must end
        // with a null pointer, and the const_cast only serves the C signature, since the strings
        // are not written to.
        std::vector<char*> argv;
        for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The order of these two actions matters: descriptor 1 is opened on the file first, then
        // descriptor 2 is made a copy of it. Both share one file position, so output and error
        // text do not overwrite each other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        // posix_spawnp returns an error number and does not set pid reliably on failure, so the
        // caller gets -1. On success the caller has to collect the child's exit; nothing is waited
        // for here.
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Returns a reference so that prepareDesktop can assign the folder once. Until then the path
    // is empty.
    static fs::path& root() {
        static fs::path path;
        return path;
    }
    static fs::path bundleDir() { return root() / "merchant"; }
    static fs::path walletDir() { return root() / "wallet"; }
    // The same object is given to the application and read by the tests, and the static keeps it
    // alive for the rest of the process.
    static std::shared_ptr<MerchantAppDelegate> appDelegate() {
        static auto delegate = std::make_shared<MerchantAppDelegate>();
        return delegate;
    }

    // The merchant app's property list as the framework reads it for this test.
    static void writeInfo(const nlohmann::json& info) {
        // The temporary stream closes the file before the new Bundle is made below. A fresh Bundle
        // is set each time so that no values read from the previous list are carried over.
        std::ofstream(bundleDir() / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" << plistValue(info) << "</plist>\n";
        platform::Application::sharedApplication()->setMainBundle(std::make_shared<platform::Bundle>(bundleDir().string()));
    }

    // What the wallet does on its next hand-off, over its gateway settings.
    static void configureWallet(nlohmann::json choice) {
        // A null argument, as from empty braces, turns into an object at this first assignment.
        // Test choices such as {"returns": 0} are kept next to the two gateway entries. The file
        // is replaced as a whole, so a choice made for an earlier payment does not linger.
        choice["gateway"] = gateway_->host();
        choice["caFile"] = gateway_->caFile();
        std::ofstream(walletDir() / "config.json") << choice.dump();
    }

    static std::vector<nlohmann::json> handOffs() {
        // A file that does not exist yet yields an empty list, which lets tests poll this function
        // until the wallet has been opened.
        std::vector<nlohmann::json> records;
        std::ifstream in(walletDir() / "handoffs.jsonl");
        for (std::string line; std::getline(in, line);) {
            // Parsing without exceptions gives a discarded value for a broken line. A line that
            // the wallet is still writing is therefore passed over now and picked up by a later
            // poll.
            auto record = nlohmann::json::parse(line, nullptr, false);
            if (record.is_object() && record.contains("url")) records.push_back(record);
        }
        return records;
    }

    static std::vector<pid_t> walletPids() {
        std::vector<pid_t> pids;
        std::ifstream in(walletDir() / "pids");
        // Reading ends at the first thing that is not a number or at the end of the file; without
        // a file the list is empty.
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
        // A failed ASSERT leaves only this helper, not the test that called it. The caller then
        // goes on to its own wait for an outcome, which has to fail in turn.
        ASSERT_TRUE(runUntil([&] { return chooserInPlace(); }));
        auto rows = chooserRows();
        auto row = std::find(rows.begin(), rows.end(), "QuarnPay");
        ASSERT_NE(row, rows.end());
        // The cells follow the order of the row titles, so the distance from the start of the list
        // is the index of the cell: a title at position 2 is tapped in cell 2.
        ASSERT_TRUE(window->tapView(chooserCell(row - rows.begin())));
    }

    // Waits for the delegate's first outcome, then a while longer for any that should not come.
    bool outcome(const RecordingDelegate& d, std::chrono::milliseconds bound = 30s) {
        // Returns false when the bound passes without an outcome. The quiet time follows in either
        // case, so a caller that afterwards finds calls() equal to 1 also knows that no second
        // outcome came in those 1500 ms.
        const bool arrived = runUntil([&] { return d.calls() > 0; }, bound);
        expectQuietFor(1500ms);  // no second outcome
        return arrived;
    }

    static inline bool ready_ = false;
};

// Joins a stage and an error number into the code that the delegate receives: "2100" and "8001"
// give "2100-68001".
std::string responseCode(const std::string& stage, const std::string& error) { return stage + "-6" + error; }

// Opens a URL the way another app does: through the desktop's handler of its scheme.
bool openThroughDesktop(const std::string& url) {
    // GLib requires the error pointer to start as null.
    GError* error = nullptr;
    // Success only means that the handler was launched. The URL reaches this app later through
    // another process, so callers wait for the open handler's record afterwards.
    const bool launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error) != FALSE;
    if (error) ADD_FAILURE() << url << ": " << error->message;
    g_clear_error(&error);
    return launched;
}

// Notes when the entry object began a hand-off (its line naming the wallet's URL).
class HandOffClock {
public:
    HandOffClock() {
        // The sink captures this object, which must therefore stay where it is until the
        // destructor takes the sink off. Log lines may come from other threads, so the list is
        // guarded by the mutex. Searching backwards from position 0 is a test for how the message
        // starts.
        Logger::setSink([this](std::int32_t, const std::string& message) {
            if (message.rfind("[PaymentRequestManager] Application URL : ", 0) != 0) return;
            std::lock_guard lock(mutex_);
            times_.push_back(Clock::now());
        });
    }
    // The destructor's body runs before the members are destroyed, so the sink is gone before the
    // mutex and the list are.
    ~HandOffClock() { Logger::setSink(nullptr); }
    std::vector<Clock::time_point> times() const {
        std::lock_guard lock(mutex_);
        return times_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> times_;
};

// What happens in the second between a wallet payment's payload and its hand-off, and after: another send
// (on another entry object or the same one), a return URL that no hand-off asked for, a return after the
// wallet opened. Every send ends exactly once, at the entry object that sent it, on the main thread, and the
// merchant's view is as it was.
TEST_F(QRWalletTest, OrderingsAroundTheHandOffEndEachSendOnce) {
    // Expected when a later send takes the place of a payment that has not ended: response code
    // "2100-68001" together with "1".
    const Codes replaced{responseCode("2100", "8001"), "1"};
    const Codes walletSaid1001{responseCode("2500", "9072"), "3"};
    enum class Between { AnotherEntrySends, SameEntrySends, StrayReturn, Nothing };
    struct Row {
        const char* name;
        Between between;      // what happens as soon as the first payment's overlay goes
        nlohmann::json wallet;  // the wallet's choices
        bool returnAfterOpen;   // the test opens a return with 1001 once the wallet has the hand-off
        bool sendAfterOpen;     // another entry object sends once the wallet has the hand-off (and its payer leaves)
        std::optional<Codes> first;  // the first send's one outcome (none: a result)
        bool second;                 // a second send that goes on to pay with the wallet
        std::size_t handOffs;        // wallet openings in all
    };
    const std::vector<Row> rows = {
        {"another entry object sends before the hand-off", Between::AnotherEntrySends, nlohmann::json::object(),
         false, false, replaced, true, 1},
        {"the same entry object sends again before the hand-off", Between::SameEntrySends, nlohmann::json::object(),
         false, false, replaced, true, 1},
        {"a stray return before the hand-off reaches nobody", Between::StrayReturn, nlohmann::json::object(), false,
         false, std::nullopt, false, 1},
        {"a return after the wallet opened is the payment's", Between::Nothing, {{"returns", 0}}, true, false,
         walletSaid1001, false, 1},
        {"a wallet that never returns: the payment waits until the next send", Between::Nothing, {{"returns", 0}},
         false, true, replaced, false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A stray return must reach the app inside the second; on a slow machine, try again.
        for (int attempt = 1;; ++attempt) {
            // Each attempt starts over with its wallet settings, an empty hand-off record, an
            // empty list of opened URLs and new entry objects, because the checks below use first
            // elements and exact counts.
            configureWallet(row.wallet);
            std::error_code ignored;
            fs::remove(walletDir() / "handoffs.jsonl", ignored);
            appDelegate()->opened.clear();
            // Made before the entry objects, so it listens from the first log line and is
            // destroyed after them. A new one for each attempt makes times()[0] the hand-off of
            // that attempt.
            HandOffClock clock;
            auto firstHeard = std::make_shared<TimedDelegate>();
            auto first = PaymentRequestManager::create(firstHeard);
            // When the same entry object sends twice, both names refer to one entry and one
            // delegate. That delegate then hears two outcomes, the replaced payment's failure and
            // the second payment's result, where separate delegates hear one each.
            auto secondHeard = row.between == Between::SameEntrySends ? firstHeard : std::make_shared<TimedDelegate>();
            auto second = row.between == Between::SameEntrySends ? first : PaymentRequestManager::create(secondHeard);
            const std::size_t before = merchantSubviews();

            payByWallet(first);
            // Both waits are needed. loadingView() is null before the overlay appears as well as
            // after it went, so waiting for null alone could pass before the payload was even
            // requested.
            ASSERT_TRUE(runUntil([&] { return first->loadingView() != nullptr; }, 20s)) << "the payload is fetched";
            ASSERT_TRUE(runUntil([&] { return !first->loadingView(); }, 20s)) << "the payload arrived";
            // Marks the start of the second that lies between payload and hand-off. The send or
            // the stray return below has to follow without delay to land inside it.
            const auto payloadAt = Clock::now();
            if (row.between == Between::AnotherEntrySends || row.between == Between::SameEntrySends)
                send(second, SandboxGateway::merchant());
            if (row.between == Between::StrayReturn) {
                ASSERT_TRUE(openThroughDesktop(kReturnScheme + "://payment/result?source=stray&retCode=1001"));
            }
            if (row.returnAfterOpen) {
                // The wallet of this row is told to make no return itself, so the URL opened here
                // is the only one and its code 1001 must decide the outcome.
                ASSERT_TRUE(runUntil([&] { return !handOffs().empty(); }, 20s));
                ASSERT_TRUE(openThroughDesktop(kReturnScheme + "://payment/result?source=late&retCode=1001"));
            }
            if (row.sendAfterOpen) {
                ASSERT_TRUE(runUntil([&] { return !handOffs().empty(); }, 20s));
                // Quiet time before the next send shows that the open payment neither times out
                // nor ends on its own while the wallet is silent.
                expectQuietFor(1500ms);
                EXPECT_EQ(firstHeard->calls(), 0u) << "the payment waits for the wallet";
                send(second, SandboxGateway::merchant());
                ASSERT_TRUE(runUntil([&] { return chooserInPlace(); }, 20s)) << "the chooser slides up";
                // Cancelling ends the second payment without another wallet opening. The expected
                // number of hand-offs stays 1, and the chooser is gone before the merchant's
                // subviews are counted.
                ASSERT_TRUE(window->tapView(chooserButton("Cancel")));
                ASSERT_TRUE(runUntil([&] { return secondHeard->calls() > 0; }, 20s));
            }
            if (row.second) {
                // The first payment's second passes; the second payment's chooser stays on screen.
                ASSERT_TRUE(runUntil([&] { return chooserShown(); }, 20s));
                // The replaced payment's hand-off would have been due one second after payloadAt.
                // Looking at 2.5 seconds makes sure that the moment has passed before the hand-off
                // record is expected to be empty.
                expectQuietUntil(payloadAt + scaled(2500ms));  // no hand-off for the replaced payment
                EXPECT_TRUE(chooserShown()) << "the second payment's chooser stays";
                EXPECT_TRUE(handOffs().empty()) << "the replaced payment opened no wallet";
                EXPECT_EQ(firstHeard->calls(), 1u);
                EXPECT_EQ(secondHeard->calls(), row.between == Between::SameEntrySends ? 1u : 0u);
                auto rows = chooserRows();
                auto wallet = std::find(rows.begin(), rows.end(), "QuarnPay");
                ASSERT_NE(wallet, rows.end());
                ASSERT_TRUE(window->tapView(chooserCell(wallet - rows.begin())));
                // With one shared delegate the replaced payment's failure has already been
                // counted, so the result is outcome number 2. With separate delegates it is number
                // 1.
                const std::size_t expected = row.between == Between::SameEntrySends ? 2u : 1u;
                ASSERT_TRUE(runUntil([&] { return secondHeard->calls() >= expected; }, 30s));
                expectQuietFor(1500ms);  // no further outcome
                EXPECT_EQ(secondHeard->calls(), expected);
                ASSERT_FALSE(secondHeard->results.empty()) << "the second payment paid";
                EXPECT_TRUE(secondHeard->allOnMainThread);
            } else {
                ASSERT_TRUE(outcome(*firstHeard));
            }
            if (row.between == Between::StrayReturn) {
                ASSERT_FALSE(appDelegate()->opened.empty());
                const auto handOffsBegun = clock.times();
                ASSERT_FALSE(handOffsBegun.empty());
                // Both times come from the steady clock of this process, so they can be compared
                // directly. A stray return noted at or after the hand-off says nothing about this
                // ordering. Attempts 1 to 4 may be repeated, and a miss on the fifth fails the
                // test.
                if (appDelegate()->opened[0].at >= handOffsBegun[0]) {
                    // The stray return came after the hand-off: not the ordering this row is about.
                    ASSERT_LT(attempt, 5) << "the stray return never arrived inside the second";
                    awaitWalletsEnded();  // the next attempt starts with no wallet of this one running
                    continue;
                }
                EXPECT_NE(appDelegate()->opened[0].url.find("source=stray"), std::string::npos);
                // The stray URL is answered with true although its code 1001 must reach nobody.
                // That it had no effect shows further down, where this row expects one result and
                // no failure.
                EXPECT_TRUE(appDelegate()->opened[0].answer);
            }
            ASSERT_FALSE(firstHeard->failures.empty() && firstHeard->results.empty());
            if (row.first) {
                ASSERT_FALSE(firstHeard->failures.empty());
                // For the row with one shared delegate this is still the first payment's outcome,
                // since the replaced payment fails before the second one is paid.
                EXPECT_EQ(codesOf(firstHeard->failures[0]), row.first) << describe(codesOf(firstHeard->failures[0]));
                if (row.between != Between::SameEntrySends) {
                    EXPECT_EQ(firstHeard->calls(), 1u);
                }
            } else {
                EXPECT_EQ(firstHeard->calls(), 1u);
                EXPECT_EQ(firstHeard->results.size(), 1u) << "the wallet's own answer is the outcome";
            }
            EXPECT_TRUE(firstHeard->allOnMainThread);
            EXPECT_EQ(handOffs().size(), row.handOffs);
            EXPECT_EQ(merchantSubviews(), before) << "the merchant's view is as it was";
            // The retry loop has no end condition of its own; a complete attempt leaves it here.
            break;
        }
    }
}

// Each row makes the wallet return one code and follows it to the delegate. A return of 1001, for
// example, must arrive as the failure "2500-69072" with "3", while 1004 arrives as a result. A row
// without a code leaves the choice to what the gateway tells the wallet.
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
        // It is registered like the paying entry object but has started no payment, so an outcome
        // delivered to any registered observer instead of the paying one would show up in its
        // delegate.
        auto bystanderEntry = PaymentRequestManager::create(bystander);  // registered, never paying
        auto heard = std::make_shared<TimedDelegate>();
        auto entry = PaymentRequestManager::create(heard);
        // The merchant with the QR wallet as its single service never sees a chooser. The scenario
        // merchant does, so there the wallet's row has to be tapped.
        if (row.merchant.keyId == SandboxGateway::qrMerchant().keyId) payByWallet(entry, row.merchant);
        else chooseWallet(entry, row.merchant);
        ASSERT_TRUE(outcome(*heard));
        ASSERT_EQ(heard->calls(), 1u);
        EXPECT_EQ(bystander->calls(), 0u);
        EXPECT_TRUE(heard->allOnMainThread);
        ASSERT_EQ(appDelegate()->opened.size(), 1u) << "the return came through the open handler";
        EXPECT_TRUE(appDelegate()->allOnMainThread);
        EXPECT_TRUE(appDelegate()->opened[0].answer);
        // The bound lies 50 ms below the full second to leave room for the moment at which each
        // side takes its time.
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
        // The token stands for the entry object's registration as an observer, and it must be gone
        // once the wallet's return has led to an outcome.
        EXPECT_FALSE(entry->token()) << "the observer removed itself";
        EXPECT_EQ(merchantSubviews(), static_cast<std::size_t>(originalSize)) << "nothing of the QR road stays";
        auto records = handOffs();
        ASSERT_FALSE(records.empty());
        // The record is not cleared between rows, so only the last entry belongs to the current
        // one.
        EXPECT_EQ(records.back()["source"], kMerchantId);
        EXPECT_EQ(records.back()["urlscheme"], kReturnScheme);
    }
}

// The answer of handleOpenURL and the outcome are separate things. It is true once both source and
// retCode are present and decode, even if the code is 1009 or empty, but an outcome follows only
// from a known code. In the row with 100%2534 the first decoding gives 100%34 and the second 1004.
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
        // The wallet uses this text as the query of its return, which lets a row leave items out
        // or break them.
        configureWallet({{"query", row.query}});
        appDelegate()->opened.clear();
        auto heard = std::make_shared<TimedDelegate>();
        auto entry = PaymentRequestManager::create(heard);
        payByWallet(entry);
        ASSERT_TRUE(runUntil([&] { return !appDelegate()->opened.empty(); }, 30s));
        EXPECT_EQ(appDelegate()->opened[0].answer, row.answer);
        if (row.result) {
            ASSERT_TRUE(runUntil([&] { return heard->calls() > 0; }, 10s)) << "the result comes";
        }
        // An outcome follows its return by about one second, so two seconds of silence after the
        // return are enough to tell that none is coming.
        expectQuietFor(2000ms);  // an outcome that must not come would come now
        EXPECT_EQ(heard->results.size(), row.result ? 1u : 0u);
        EXPECT_TRUE(heard->failures.empty());
        // A payment whose return led to no outcome is still waiting for the wallet, so its
        // observer must remain for a return that does carry one.
        EXPECT_EQ(entry->token() != nullptr, !row.result) << "without an outcome the observer stays registered";
    }
}

TEST_F(QRWalletTest, TheHandOffCarriesTheEncodedQrDataTheBundleIdentifierAndTheReturnScheme) {
    // The capture starts before the entry object exists, so lines from its creation are checked
    // for the key identifier as well.
    LogCapture log;
    auto entry = PaymentRequestManager::create(delegate);
    chooseWallet(entry, SandboxGateway::scenario("special-qr-data", "qr"));
    ASSERT_TRUE(outcome(*delegate));
    auto records = handOffs();
    ASSERT_EQ(records.size(), 1u);
    const std::string url = records[0]["url"];
    // In the expected value a%26b%2Bc%20d%3De?f/g~h%25i an unescaped ampersand would end the
    // qrdata item and an unescaped plus could be read as a space. The question mark, slash and
    // tilde stay as they are.
    EXPECT_EQ(url, "quarnpay://payment/QRCode?qrdata=a%26b%2Bc%20d%3De?f/g~h%25i&source=" + kMerchantId +
                       "&urlscheme=" + kReturnScheme);
    // The wallet's decoded value must equal the original text, which shows that the data was
    // escaped exactly once.
    EXPECT_EQ(records[0]["qrdata"], kSpecialQrData);
    EXPECT_EQ(records[0]["inquiry"]["known"], true) << "the gateway knows the transaction by its QR data";
    ASSERT_EQ(delegate->results.size(), 1u);
    EXPECT_TRUE(log.contains("[PaymentRequestManager] Application URL : quarnpay://payment/QRCode"));
    // The hand-off line is logged only up to the path. Neither the plain QR data nor the name of
    // its query item may appear.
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
    // The watch begins before the payment is built. The QR data is known only after the hand-off,
    // so the comparison with all the secrets is made once at the end.
    SecretWatch watch;
    const auto m = SandboxGateway::qrMerchant();
    // The signature below is computed over exactly this text, and the request carries the same
    // string. Serializing the JSON a second time could give other bytes and no longer match.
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

// The rows also fix where each check falls. A wallet scheme that cannot be opened fails before the
// payload is requested, while faulty URL settings and an empty wallet scheme are found only after
// it, so payloadRequested is true there and walletOpened is false.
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
        // The explicit array() guarantees a list with one element, the shape that merchantInfo has
        // for this key too.
        info["CFBundleURLTypes"] = nlohmann::json::array({type});
        return info;
    };
    struct Row {
        const char* name;
        nlohmann::json info;
        // No value means the ordinary send, whereas an empty string is a scheme that was given and
        // is empty. The two take different calls below and end differently.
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
        // The flag is false only while the send call runs. The delegate uses it to notice an
        // outcome delivered from inside that call, which must not happen even for failures found
        // at once.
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
            // This payment has no delegate to wait for, so the return itself is awaited. Otherwise
            // it could arrive during a later step and be taken for that step's URL.
            ASSERT_TRUE(runUntil([&] { return !appDelegate()->opened.empty(); }, 30s));
            expectQuietFor(1500ms);  // no outcome comes
        }
        EXPECT_EQ(heard->calls(), row.failure ? 1u : 0u);
        // The gateway's record was reset for this row, so a null value means that no payload was
        // requested.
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
    // Holding the overlay here keeps it alive after the entry object has dropped it, so its view
    // can still be checked for being hidden.
    auto overlay = entry->loadingView();
    ASSERT_TRUE(runUntil([&] { return !entry->loadingView(); }, 30s));
    const auto hidden = Clock::now();
    EXPECT_TRUE(overlay->view()->isHidden());
    ASSERT_TRUE(outcome(*heard));
    ASSERT_EQ(heard->failures.size(), 1u);
    // The comparison covers only the start of the code, so the error number behind "2500-6" may
    // vary.
    EXPECT_EQ(heard->failures[0]->responseCode().value_or("").rfind("2500-6", 0), 0u);
    EXPECT_GE(heard->times[0] - hidden, 950ms);
    EXPECT_TRUE(handOffs().empty()) << "the wallet stays closed";
    // This differs from a payment ended by the wallet's return, after which the token is gone.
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
    // The block above gave up its reference. The object can only disappear if neither the
    // registered observer nor a pending task still owns it, and such a task may need a moment to
    // finish.
    ASSERT_TRUE(runUntil([&] { return firstGone.expired(); }, 5s))
        << "after its failure nothing holds the entry object the merchant let go";

    // A second entry object, whose own failure is kept by the merchant, and a third that pays.
    auto second = std::make_shared<TimedDelegate>();
    // This entry object stays owned until the end of the test and is still registered during the
    // third payment, which makes it the one that could wrongly hear the wallet's return.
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
        // The weak pointer is reused for the paying object. The merchant's reference ends with
        // this block, long before the wallet returns, so the pending hand-off itself has to keep
        // the object alive.
        firstGone = paying;
    }
    ASSERT_TRUE(outcome(*third)) << "a hand-off that waits keeps its entry object";
    ASSERT_EQ(third->results.size(), 1u);
    EXPECT_EQ(first->calls(), 1u);
    EXPECT_EQ(second->calls(), 1u) << "the earlier failure's entry object hears nothing of the later payment";
    EXPECT_TRUE(kept->token());
    // The ownership held by the hand-off must end with the outcome, or each finished payment would
    // leave an entry object behind.
    EXPECT_TRUE(runUntil([&] { return firstGone.expired(); }, 5s)) << "after its outcome the paying object goes";
}

TEST_F(QRWalletTest, AnEarlyFailureLetsGoOfTheEntryObjectAndItsDelegate) {
    struct Row {
        const char* name;
        // An empty string is a value and replaces the merchant's key with no key at all. Without a
        // value the key of the row's merchant is used.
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
        // The number is copied out because the delegate itself must be gone by the time it is
        // checked.
        std::size_t calls = 0;
        {
            auto heard = std::make_shared<RecordingDelegate>();
            auto entry = PaymentRequestManager::create(heard);
            entryGone = entry;
            delegateGone = heard;
            entry->sendPaymentRequest(row.keyId.value_or(row.merchant.keyId), requestFor(row.merchant), merchant);
            // The fault lies in the payload request, so the service list still loads and the
            // wallet has to be chosen first. The other rows fail before there is a chooser.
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
        // Watching both pointers tells a leaked entry object from a leaked delegate that something
        // else still holds.
        EXPECT_TRUE(runUntil([&] { return entryGone.expired() && delegateGone.expired(); }, 5s))
            << "the observer holds neither once the payment has failed";
        // The count covers the whole process, so it can be zero only if earlier rows left nothing
        // registered either.
        EXPECT_EQ(platform::NotificationCenter::defaultCenter()->observerCount(), 0u)
            << "an entry object that is gone leaves no observer behind";
    }
}

// Every URL that opens the app reaches the merchant's open handler, also one that the URL parser refuses;
// handleOpenURL answers false for those.
TEST_F(QRWalletTest, EveryURLThatOpensTheAppReachesTheOpenHandler) {
    struct Row {
        const char* name;
        std::string url;
        bool answer;
    };
    const std::vector<Row> rows = {
        {"a return", kReturnScheme + "://payment/result?source=w&retCode=1009", true},
        {"a broken percent escape", kReturnScheme + "://payment/result?source=w&retCode=100%2", false},
        {"a host in brackets that is no address", kReturnScheme + "://[x]/result?source=w&retCode=1004", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        appDelegate()->opened.clear();
        ASSERT_TRUE(openThroughDesktop(row.url));
        ASSERT_TRUE(runUntil([&] { return !appDelegate()->opened.empty(); }, 20s)) << "it reached the open handler";
        // The text must arrive unchanged, including the parts that do not parse.
        EXPECT_EQ(appDelegate()->opened[0].url, row.url);
        EXPECT_EQ(appDelegate()->opened[0].answer, row.answer);
        EXPECT_TRUE(appDelegate()->allOnMainThread);
    }
}

// A bundle identifier that cannot name the one running instance of the app: its wallet's return would start
// another copy, so the road stops before the wallet opens, with one system-log line saying why.
TEST_F(QRWalletTest, AnIdentifierThatNamesNoApplicationIsRefusedBeforeTheWalletOpens) {
    const Codes urlSettings{responseCode("5100", "9076"), "0"};
    // Each identifier breaks one rule for GLib application identifiers: an element that begins
    // with a digit, no dot at all, and an empty element between two dots.
    for (const std::string identifier : {"com.obrix.9store", "obrixstore", "com.obrix..store"}) {
        SCOPED_TRACE(identifier);
        std::vector<std::string> lines;
        SystemLog::setTap([&](const std::string& line) { lines.push_back(line); });
        auto info = merchantInfo();
        info["CFBundleIdentifier"] = identifier;
        // The URL name follows the identifier, so the refusal cannot come from the check that both
        // are equal.
        info["CFBundleURLTypes"][0]["CFBundleURLName"] = identifier;
        writeInfo(info);
        std::error_code ignored;
        fs::remove(walletDir() / "handoffs.jsonl", ignored);
        auto heard = std::make_shared<TimedDelegate>();
        auto entry = PaymentRequestManager::create(heard);
        payByWallet(entry);
        ASSERT_TRUE(outcome(*heard));
        // The tap writes into the local list, so it is taken off before the list is examined and
        // before it goes out of scope.
        SystemLog::setTap(nullptr);
        ASSERT_EQ(heard->calls(), 1u);
        ASSERT_EQ(heard->failures.size(), 1u);
        EXPECT_EQ(codesOf(heard->failures[0]), urlSettings);
        EXPECT_TRUE(handOffs().empty()) << "the wallet stays closed";
        // Exactly one line may both state the refusal and name the identifier; a repeated warning
        // fails as well as a missing one.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.find("QR payment refused") != std::string::npos &&
                                           line.find(identifier) != std::string::npos;
                                }),
                  1);
        EXPECT_EQ(merchantSubviews(), static_cast<std::size_t>(originalSize));
    }
}

// A shop on the public headers only, run as the desktop runs it: on the framework's application object with
// its bundle named by OBRIX_MAIN_BUNDLE, or on a GtkApplication of its own that names its bundle by folder and
// forwards its URLs. The wallet's return starts the shop again, which hands the URL to the copy that pays.
TEST_F(QRWalletTest, AShopOfItsOwnTakesTheWalletRoad) {
    struct Row {
        const char* name;
        std::string identifier;
        std::string scheme;
        bool ownApplication;
        bool bySetting;       // the bundle named by OBRIX_MAIN_BUNDLE, not in code
        std::string outcome;  // the shop's line
        bool walletOpened;
    };
    const std::vector<Row> rows = {
        {"the framework's application object, the bundle named by the setting", "com.obrix.shop",
         "obrixshop", false, true, "shop: result 00000", true},
        {"a GtkApplication of its own, the bundle named by its folder", "com.obrix.gtkshop", "obrixgtkshop", true,
         false, "shop: result 00000", true},
        {"the framework's application object, an identifier that names no application", "com.obrix.9shop",
         "obrixnineshop", false, false, "shop: failure 5100-69076 0", false},
    };
    const std::string source = OBRIX_TEST_SOURCE_DIR, binary = OBRIX_TEST_BINARY_DIR;
    const auto m = SandboxGateway::qrMerchant();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path dir = root() / row.identifier;
        fs::create_directories(dir);
        auto info = merchantInfo();
        info["CFBundleIdentifier"] = row.identifier;
        info["CFBundleURLTypes"] = {{{"CFBundleURLName", row.identifier}, {"CFBundleURLSchemes", {row.scheme}}}};
        std::ofstream(dir / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                          << plistValue(info) << "</plist>\n";
        const fs::path entryFile = dir / (row.identifier + ".desktop");
        std::ofstream(entryFile) << "[Desktop Entry]\nType=Application\nName=Test shop\nExec=shop %u\nNoDisplay=true\n"
                                    "MimeType=x-scheme-handler/" << row.scheme << ";\n";
        // How the shop starts, the desktop's later starts with a URL too: the setting goes into its command.
        std::vector<std::string> shop = {"env", "-u", "OBRIX_MAIN_BUNDLE"};
        if (row.bySetting) shop.push_back("OBRIX_MAIN_BUNDLE=" + dir.string());
        shop.push_back(binary + "/tests/obrix-test-shop");
        if (row.ownApplication) shop.insert(shop.end(), {"--own-application", "--id", row.identifier});
        if (!row.bySetting) shop.insert(shop.end(), {"--bundle", dir.string()});
        // The installed command is put together now, before the gateway settings and the payment's
        // arguments are added. When the desktop starts the shop again for a return it must hand
        // over the URL, not begin another payment.
        std::string words;
        for (const auto& word : shop) words += " '" + word + "'";
        ASSERT_EQ(std::system(("'" + source + "/scripts/install-url-handler' --data-home '" + env("XDG_DATA_HOME") +
                               "' --config-home '" + env("XDG_CONFIG_HOME") + "' '" + entryFile.string() + "' --" +
                               words)
                                  .c_str()),
                  0);
        // A wallet of an earlier row may still be running and could write to the hand-off record
        // after it was removed, so all of them have to end first.
        awaitWalletsEnded();
        std::error_code ignored;
        fs::remove(walletDir() / "handoffs.jsonl", ignored);
        const fs::path out = dir / "shop.out";
        // The settings go behind the three leading words and before the program, where env takes
        // them as assignments.
        shop.insert(shop.begin() + 3, {"OBRIX_GATEWAY_SERVICE_HOST=" + gateway_->host(),
                                       "OBRIX_GATEWAY_WEB_HOST=" + gateway_->host(),
                                       "OBRIX_CA_FILE=" + gateway_->caFile(), "OBRIX_PROBE_HOST=127.0.0.1"});
        const auto request = requestFor(m, "SHOP-QR-1");
        // The key identifier, signature and request come last, behind the shop's options. The
        // signature belongs to this very request text, so both are taken from the same object.
        shop.insert(shop.end(), {m.keyId, request->hmac().value_or(""), request->txnReq().value_or("")});
        const pid_t pid = spawn(shop, out);
        ASSERT_GT(pid, 0);
        // The main loop hears of the shop's end.
        struct Exit {
            bool ended = false;
            int status = -1;
        } shopExit;
        // GLib collects the child itself, so nothing else may wait for this process id. The
        // callback has no captures because it must convert to a C function pointer, and it gets
        // its target through the data argument.
        g_child_watch_add(pid, [](GPid, gint status, gpointer data) {
            auto* exit = static_cast<Exit*>(data);
            exit->status = status;
            exit->ended = true;
        }, &shopExit);
        // The callback writes into a local variable, so a shop that overruns its time is stopped
        // and its end is awaited as well before the test goes on.
        if (!runUntil([&] { return shopExit.ended; }, 120s)) {
            ::kill(pid, SIGTERM);
            ASSERT_TRUE(runUntil([&] { return shopExit.ended; }, 10s));
            ADD_FAILURE() << "the shop did not end";
        }
        const int status = shopExit.status;
        std::ifstream in(out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::string all;
        for (const auto& line : lines) all += line + "\n";
        // The status has the form that waitpid gives, so it must first be known to be a normal
        // exit before the exit code is taken from it.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << all;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), row.outcome), 1) << all;
        // The check above finds the expected line; this one counts lines of both kinds together,
        // so a further result or failure with another code is noticed too.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.rfind("shop: result", 0) == 0 ||
                                                                     line.rfind("shop: failure", 0) == 0; }),
                  1)
            << all;
        // For the refused identifier the record must be empty: the payment ends before the wallet
        // is started.
        EXPECT_EQ(!handOffs().empty(), row.walletOpened) << all;
        if (row.walletOpened) {
            EXPECT_EQ(handOffs().back()["source"], row.identifier);
            EXPECT_EQ(handOffs().back()["urlscheme"], row.scheme);
        } else {
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) {
                                        return line.find("system log: [OBRIX SDK] QR payment refused") == 0;
                                    }),
                      1)
                << all;
            // The invalid identifier cannot register a single instance, but the shop is still
            // expected to run and to report its failure in the ordinary way.
            EXPECT_NE(all.find("system log: [OBRIX SDK] The application runs without a single instance"),
                      std::string::npos)
                << "the shop runs as a copy of its own, and says so\n" << all;
        }
    }
}

TEST_F(QRWalletTest, ASecondReturnURLIsAnsweredButReachesNoDelegate) {
    // The outcome follows the first return after about one second and the second return comes 2.5
    // seconds after the first, so it arrives when the payment has already ended.
    configureWallet({{"returns", 2}, {"returnIntervalMs", 2500}});
    auto entry = PaymentRequestManager::create(delegate);
    payByWallet(entry);
    ASSERT_TRUE(runUntil([&] { return appDelegate()->opened.size() == 2; }, 30s));
    ASSERT_TRUE(runUntil([&] { return delegate->calls() > 0; }, 10s)) << "the first return's outcome comes";
    // Two seconds exceed the delay between a return and its outcome, so an outcome caused by the
    // second return would be counted below.
    expectQuietFor(2000ms);  // the second return reaches no delegate
    EXPECT_TRUE(appDelegate()->opened[0].answer);
    // The second URL is well formed, so it is answered with true like the first, although no
    // payment is waiting for it any more.
    EXPECT_TRUE(appDelegate()->opened[1].answer);
    ASSERT_EQ(delegate->calls(), 1u);
    EXPECT_EQ(delegate->results.size(), 1u);
}

}  // namespace
}  // namespace obrix::test
