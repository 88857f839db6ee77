/*
 * Covers the framework's settings and the two helpers that take a host text apart. Settings are
 * checked first with their defaults, then as read from environment variables, which are removed
 * again at the end because later tests share the process. The helper tables then fix which host
 * texts form an https address and which yield a port.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <obrix/Util/Settings.h>

namespace obrix {
namespace {

TEST(Settings, DefaultsAndEnvironment) {
    Settings defaults;
    EXPECT_EQ(defaults.gatewayServiceHost, "127.0.0.1:8443");
    EXPECT_EQ(defaults.gatewayWebHost, "127.0.0.1:8443");
    EXPECT_EQ(defaults.effectiveProbeHost(), "127.0.0.1");
    EXPECT_EQ(defaults.frameworkBundleIdentifier, "com.obrix.framework");
    EXPECT_EQ(defaults.defaultWalletBundleIdentifier, "com.quarnpay.wallet");
    EXPECT_FALSE(defaults.caFile);
    EXPECT_EQ(defaults.requestTimeoutSeconds, 70);
    EXPECT_EQ(defaults.connectivityTimeoutSeconds, 5);
    EXPECT_EQ(defaults.pageTimeoutSeconds, 60);
    // 4u << 20 is 4194304 bytes, 4 MiB.
    EXPECT_EQ(defaults.maximumAnswerBytes, 4u << 20);

    setenv("OBRIX_GATEWAY_SERVICE_HOST", "gw.example:9443", 1);
    setenv("OBRIX_REQUEST_TIMEOUT", "2.5", 1);
    // Deliberately unreadable, to show that one bad value falls back to its default while the
    // others are still taken.
    setenv("OBRIX_CONNECTIVITY_TIMEOUT", "not a number", 1);
    setenv("OBRIX_PAGE_TIMEOUT", "0.5", 1);
    setenv("OBRIX_CA_FILE", "/tmp/ca.pem", 1);
    setenv("OBRIX_MAIN_BUNDLE", "/opt/app", 1);
    setenv("OBRIX_MAX_ANSWER_BYTES", "1048576", 1);
    Settings read = Settings::fromEnvironment();
    EXPECT_EQ(read.maximumAnswerBytes, 1u << 20);
    EXPECT_EQ(read.gatewayServiceHost, "gw.example:9443");
    EXPECT_EQ(read.effectiveProbeHost(), "gw.example");
    // 2.5 and 0.5 have exact binary forms, so comparing for equality is sound.
    EXPECT_EQ(read.requestTimeoutSeconds, 2.5);
    EXPECT_EQ(read.connectivityTimeoutSeconds, 5) << "an unreadable number keeps the default";
    EXPECT_EQ(read.pageTimeoutSeconds, 0.5);
    EXPECT_EQ(read.caFile, "/tmp/ca.pem");
    EXPECT_EQ(read.mainBundlePath, "/opt/app");
    // An explicit probe host wins over the one derived from the service host, which is still set
    // here. The environment is read afresh by the next call.
    setenv("OBRIX_PROBE_HOST", "probe.example", 1);
    EXPECT_EQ(Settings::fromEnvironment().effectiveProbeHost(), "probe.example");
    for (const char* name : {"OBRIX_GATEWAY_SERVICE_HOST", "OBRIX_REQUEST_TIMEOUT", "OBRIX_CONNECTIVITY_TIMEOUT",
                             "OBRIX_PAGE_TIMEOUT", "OBRIX_CA_FILE", "OBRIX_MAIN_BUNDLE", "OBRIX_PROBE_HOST",
                             "OBRIX_MAX_ANSWER_BYTES"})
        unsetenv(name);
}

TEST(Settings, HttpsAddressNeedsAPlainHost) {
    struct Row { const char* host; std::optional<std::string> address; };
    const Row rows[] = {
        {"127.0.0.1:8443", "https://127.0.0.1:8443/GW2/x"},
        {"gw.example", "https://gw.example/GW2/x"},
        {"[::1]:8443", "https://[::1]:8443/GW2/x"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"https://gw.example", std::nullopt},
        {"gw.example/path", std::nullopt},
        {"gw.example?q", std::nullopt},
        {"user@gw.example", std::nullopt},
        {"gw.example:", std::nullopt},
        {"gw.example:port", std::nullopt},
        {"gw.example:70000", std::nullopt},
        {":8443", std::nullopt},
        {"gw example", std::nullopt},
        {"[::ffff:127.0.0.1]:8443", "https://[::ffff:127.0.0.1]:8443/GW2/x"},
        {"[abc]", std::nullopt},
        {"[1.2.3.4]", std::nullopt},
        {"[e:]", std::nullopt},
        {"[::1", std::nullopt},
        {"[]:8443", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(httpsAddress(row.host, "/GW2/x"), row.address) << "host '" << row.host << "'";
}

// No port comes back both when none is written and when it is unusable, such as 0, 70000 or "x1".
// The bare "::1" has none either: without brackets its last colon belongs to the address, while
// "[::1]:9443" gives 9443.
TEST(Settings, HostPortIsReadOnce) {
    struct Row { const char* host; std::optional<std::uint16_t> port; };
    const Row rows[] = {
        {"127.0.0.1:8443", 8443}, {"gw.example", std::nullopt}, {"[::1]:9443", 9443}, {"[::1]", std::nullopt},
        {"::1", std::nullopt}, {"gw.example:0", std::nullopt}, {"gw.example:70000", std::nullopt},
        {"gw.example:x1", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(hostPort(row.host), row.port) << "host '" << row.host << "'";
}

}  // namespace
}  // namespace obrix
