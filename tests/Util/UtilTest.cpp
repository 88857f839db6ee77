/*
 * Tests the utility functions for the request hash, the device description and the connectivity
 * check. The hash is compared with one computed directly through OpenSSL. The other two read the
 * shared Settings, so their tests run in a fixture that saves those settings and puts them back;
 * each test changes only the fields it needs before calling.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <obrix/Util/Settings.h>

#include "support/LogCapture.h"
#include "support/TestTime.h"
#include "Util/Util.h"

namespace obrix {
namespace {

std::string base64Sha256(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    // A 32-byte digest encodes to 44 characters plus a closing NUL, so 64 bytes are enough. The
    // returned count leaves the NUL out.
    unsigned char encoded[64];
    int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<char*>(encoded), n);
}

TEST(Util, HashIsBase64OfSha256OverMessageThenKey) {
    struct Row { const char* message; const char* key; };
    // The rows cover empty input, plain ASCII and multi-byte UTF-8. Key bytes follow the message
    // directly, with no separator between them.
    for (auto row : {Row{"", ""}, Row{"amount=1", "secret"}, Row{"caf\xc3\xa9", "\xe2\x82\xac"}}) {
        auto hash = Util::hashShash256(row.message, row.key);
        // 32 bytes are ten groups of three and two left over: 40 characters, then four more ending
        // in a single "=".
        EXPECT_EQ(hash.size(), 44u);
        EXPECT_EQ(hash.back(), '=');
        EXPECT_EQ(hash, base64Sha256(std::string(row.message) + row.key)) << row.message;
    }
    // The byte 0xff never occurs in UTF-8; such a message gives an empty string instead of a hash.
    EXPECT_EQ(Util::hashShash256("bad \xff", "k"), "") << "no UTF-8 form";
}

class DeviceInfo : public ::testing::Test {
protected:
    // Keeps a full copy, because the tests write straight into the shared object and later tests
    // would otherwise inherit their values.
    void SetUp() override { saved_ = Settings::shared(); }
    void TearDown() override { Settings::shared() = saved_; }
    Settings saved_;
};

TEST_F(DeviceInfo, HoldsItsFieldsInOrder) {
    auto folder = std::filesystem::temp_directory_path() / ("obrix-app-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before getDeviceInfo reads it.
    std::ofstream(folder / "Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key>"
           "<string>3.4</string></dict></plist>";
    Settings::shared().mainBundlePath = folder.string();
    std::string info = Util::getDeviceInfo();
    std::string expected = "manufacturer:apple,model:" + Util::deviceModel() + ",apiLevel:nil,osVersion:" +
                           Util::osVersion() + ",sdkVersion:9.0.0,merchantAppVersion:3.4";
    EXPECT_EQ(info, expected);
    EXPECT_FALSE(Util::deviceModel().empty());

    // A main bundle without the version key leaves the value empty.
    Settings::shared().mainBundlePath = (folder / "missing").string();
    info = Util::getDeviceInfo();
    // Compares just the tail: nothing may follow the last colon, while the field name itself
    // stays.
    EXPECT_EQ(info.substr(info.size() - std::string(",merchantAppVersion:").size()), ",merchantAppVersion:");
    std::filesystem::remove_all(folder);
}

TEST_F(DeviceInfo, ConnectivityAnswersFromTheMonitor) {
    test::LogCapture log;
    Settings::shared().probeHost = "127.0.0.1";
    EXPECT_TRUE(Util::isConnected());
    EXPECT_TRUE(log.contains("Network is reachable."));

    // The top-level name "invalid" is reserved and never resolves, so this host is unreachable on
    // any network.
    Settings::shared().probeHost = "no-such-host.invalid";
    EXPECT_FALSE(Util::isConnected());
    EXPECT_TRUE(log.contains("Network is unreachable."));
}

TEST_F(DeviceInfo, ConnectivityWaitIsBounded) {
    // A bound too short for any report answers false and returns without waiting for the monitor.
    Settings::shared().probeHost = "127.0.0.1";
    // One microsecond, far less than a probe normally needs.
    Settings::shared().connectivityTimeoutSeconds = 1e-6;
    // The steady clock is not moved by changes to the system time, so the measured wait is real.
    auto start = std::chrono::steady_clock::now();
    bool answer = Util::isConnected();
    (void)answer;  // a report may still win the race; either answer is allowed here
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::scaled(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace obrix
