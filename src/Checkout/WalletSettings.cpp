/*
 * Gives out one settings object for the process and applies one fallback rule when a title, bundle
 * identifier or scheme is read. The rule works on each read and leaves the stored value as it is,
 * so code that reads the fields directly sees an empty text, not the default.
 */
#include "Checkout/WalletSettings.h"

#include <obrix/Util/Settings.h>

#include "Platform/UI/Image.h"

namespace obrix {

namespace {

std::optional<std::string> orDefault(const std::optional<std::string>& stored, const std::string& fallback) {
    // For the scheme, a stored "" gives "quarnpay", "abc" gives "abc" and absent gives absent.
    if (stored && stored->empty()) return fallback;
    return stored;
}

}  // namespace

WalletSettings& WalletSettings::shared() {
    static WalletSettings settings;
    return settings;
}

const std::string& WalletSettings::defaultTitle() {
    static const std::string title = "QuarnPay";
    return title;
}

const std::string& WalletSettings::defaultScheme() {
    static const std::string scheme = "quarnpay";
    return scheme;
}

std::string WalletSettings::defaultBundleId() { return Settings::shared().defaultWalletBundleIdentifier; }

void WalletSettings::reset() {
    bundleId = defaultBundleId();
    scheme = defaultScheme();
    title = defaultTitle();
}

std::optional<std::string> WalletSettings::titleOrDefault() const { return orDefault(title, defaultTitle()); }
std::optional<std::string> WalletSettings::bundleIdOrDefault() const { return orDefault(bundleId, defaultBundleId()); }
std::optional<std::string> WalletSettings::schemeOrDefault() const { return orDefault(scheme, defaultScheme()); }

}  // namespace obrix
