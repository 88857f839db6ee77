/*
 * Fills the process's settings from environment variables and takes apart the host texts they
 * hold. The shared settings are read once, on first use; a variable that is unset, or whose value
 * its reader rejects, leaves the field's default in place. The host functions differ in
 * strictness: hostName falls back to the text it was given, hostPort answers nothing without a
 * usable port, and httpsAddress refuses a malformed host.
 */
#include <obrix/Util/Settings.h>

#include <arpa/inet.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace obrix {

namespace {

// Keeps a variable set to empty text apart from one that is unset; callers treat the two
// differently.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

void readSeconds(const char* name, double& field) {
    auto value = env(name);
    if (!value || value->empty()) return;
    char* end = nullptr;
    double parsed = std::strtod(value->c_str(), &end);
    // The whole text must be a number above zero: "2.5" is taken, while "2.5s", "0" and "nan"
    // leave the field as it was.
    if (end && *end == '\0' && parsed > 0) field = parsed;
}

void readByteCount(const char* name, std::size_t& field) {
    auto value = env(name);
    // Digits only, because strtoull would accept a leading minus and wrap "-1" round to a huge
    // count.
    if (!value || value->empty() || value->find_first_not_of("0123456789") != std::string::npos) return;
    // strtoull reports overflow through errno and does not clear it on success, so an older error
    // must be wiped first.
    errno = 0;
    const unsigned long long parsed = std::strtoull(value->c_str(), nullptr, 10);
    if (errno == 0 && parsed > 0 && parsed <= SIZE_MAX) field = static_cast<std::size_t>(parsed);
}

}  // namespace

Settings Settings::fromEnvironment() {
    Settings s;
    // An empty value is taken here and blanks the host; for the probe host, CA file and main
    // bundle, empty counts as unset.
    if (auto v = env("OBRIX_GATEWAY_SERVICE_HOST")) s.gatewayServiceHost = *v;
    if (auto v = env("OBRIX_GATEWAY_WEB_HOST")) s.gatewayWebHost = *v;
    if (auto v = env("OBRIX_PROBE_HOST"); v && !v->empty()) s.probeHost = *v;
    if (auto v = env("OBRIX_FRAMEWORK_BUNDLE_ID")) s.frameworkBundleIdentifier = *v;
    if (auto v = env("OBRIX_DEFAULT_WALLET_BUNDLE_ID")) s.defaultWalletBundleIdentifier = *v;
    if (auto v = env("OBRIX_CA_FILE"); v && !v->empty()) s.caFile = *v;
    readSeconds("OBRIX_REQUEST_TIMEOUT", s.requestTimeoutSeconds);
    readSeconds("OBRIX_CONNECTIVITY_TIMEOUT", s.connectivityTimeoutSeconds);
    readSeconds("OBRIX_PAGE_TIMEOUT", s.pageTimeoutSeconds);
    readByteCount("OBRIX_MAX_ANSWER_BYTES", s.maximumAnswerBytes);
    if (auto v = env("OBRIX_MAIN_BUNDLE"); v && !v->empty()) s.mainBundlePath = *v;
    return s;
}

Settings& Settings::shared() {
    static Settings settings = fromEnvironment();
    return settings;
}

std::string Settings::effectiveProbeHost() const {
    return probeHost ? *probeHost : hostName(gatewayServiceHost);
}

std::string hostName(const std::string& host) {
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        return close == std::string::npos ? host : host.substr(1, close - 1);
    }
    auto colon = host.rfind(':');
    // Just one colon marks a port: "pay.test:8443" gives "pay.test", while "::1" has several and
    // is returned whole.
    if (colon != std::string::npos && host.find(':') == colon) return host.substr(0, colon);
    return host;
}

std::optional<std::uint16_t> hostPort(const std::string& host) {
    auto colon = host.rfind(':');
    // A bracket after the last colon means that colon is part of the address: "[::1]" has no port,
    // "[::1]:8443" has 8443.
    if (colon == std::string::npos || host.find(']', colon) != std::string::npos) return std::nullopt;
    if (host.front() != '[' && host.find(':') != colon) return std::nullopt;  // a bare IPv6 address
    const std::string digits = host.substr(colon + 1);
    // At most five digits, so stoul below cannot overflow and throw.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long port = std::stoul(digits);
    if (port == 0 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

std::optional<std::string> httpsAddress(const std::string& host, const std::string& path) {
    if (host.empty()) return std::nullopt;
    std::string name = host;
    std::string port;
    if (host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string::npos || close == 1) return std::nullopt;
        name = host.substr(1, close - 1);
        std::string rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
            if (port.empty()) return std::nullopt;
        }
        // Brackets hold an IPv6 address and nothing else.
        in6_addr parsed{};
        if (inet_pton(AF_INET6, name.c_str(), &parsed) != 1) return std::nullopt;
    } else {
        // Split at the first colon, so a bare IPv6 address is refused: "::1" leaves an empty name,
        // and "fe80::1" leaves ":1" as the port, which fails the digit check.
        auto colon = host.find(':');
        if (colon != std::string::npos) {
            name = host.substr(0, colon);
            port = host.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        }
        if (name.empty()) return std::nullopt;
        for (char c : name) {
            auto u = static_cast<unsigned char>(c);
            if (!(std::isalnum(u) || c == '-' || c == '.' || c == '_')) return std::nullopt;
        }
    }
    for (char c : port)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // The length is tested first, which keeps stoul from throwing on a long run of digits.
    if (!port.empty() && (port.size() > 5 || std::stoul(port) == 0 || std::stoul(port) > 65535)) return std::nullopt;
    return "https://" + host + path;
}

}  // namespace obrix
