#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace obrix {

// Every host, identifier and time-out the framework needs. Read once from the environment over the
// built-in defaults; a host or test may change the shared value before the first payment.
// Hosts are "host[:port]".
struct Settings {
    std::string gatewayServiceHost = "127.0.0.1:8443";
    std::string gatewayWebHost = "127.0.0.1:8443";
    // Absent: the name part of gatewayServiceHost.
    std::optional<std::string> probeHost;
    std::string frameworkBundleIdentifier = "com.obrix.framework";
    std::string defaultWalletBundleIdentifier = "com.quarnpay.wallet";
    // A PEM file of extra trusted certificate authorities, added to the system trust store.
    std::optional<std::string> caFile;
    double requestTimeoutSeconds = 70;
    double connectivityTimeoutSeconds = 5;
    // How long a web page's load may wait for its server before it fails (OBRIX_PAGE_TIMEOUT).
    double pageTimeoutSeconds = 60;
    // The largest answer body the gateway client keeps (OBRIX_MAX_ANSWER_BYTES); a larger answer is
    // unreadable. The gateway's messages are a few kilobytes.
    std::size_t maximumAnswerBytes = 4 * 1024 * 1024;
    // The merchant app's bundle folder; absent: the folder of the running program.
    std::optional<std::string> mainBundlePath;

    // The built-in defaults overlaid with the OBRIX_* environment variables.
    static Settings fromEnvironment();

    // The process's settings, read from the environment on first use.
    static Settings& shared();

    // The host name the connectivity check probes.
    std::string effectiveProbeHost() const;
};

// "https://" + host + path, or nothing when host is not a plain "name[:port]" (empty, blank, holding a
// scheme, a path, a query, user information or white space, a port that is not a number, or brackets
// around anything but an IPv6 address).
std::optional<std::string> httpsAddress(const std::string& host, const std::string& path);

// The port of "name[:port]", or nothing when it names none (or not a valid one).
std::optional<std::uint16_t> hostPort(const std::string& host);

// The name part of "name[:port]" ("[::1]:8443" gives "::1").
std::string hostName(const std::string& host);

}  // namespace obrix
