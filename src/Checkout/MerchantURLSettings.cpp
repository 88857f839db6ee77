/*
 * Reads the app's own property list into three optional settings, then uses them to decide on and
 * build a wallet hand-off. read() comes first: it fills the URL name and return scheme only when
 * an identifier was found, and allowHandOff() relies on that before it dereferences the
 * identifier. handOffAddress() checks nothing itself, so it belongs after a positive
 * allowHandOff().
 */
#include "Checkout/MerchantURLSettings.h"

#include <nlohmann/json.hpp>

#include <obrix/Util/Logger.h>
#include <obrix/Util/SystemLog.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/UI/ApplicationSettings.h"
#include "Util/Describe.h"
#include "Util/FrameworkBundle.h"

namespace obrix {

MerchantURLSettings MerchantURLSettings::read() {
    MerchantURLSettings settings;
    auto bundle = mainBundle();
    const auto& info = bundle->infoDictionary();
    auto found = info.find("CFBundleURLTypes");
    const nlohmann::ordered_json* types = found != info.end() ? &*found : nullptr;
    if (!types) {
        Logger::printLog(LogLevel::General,
            "[Obrix SDK] Warning !!!. Merchant App needs to implement URL identifier in info.list. Refer to spec");
        Logger::printLog(LogLevel::General, "[Obrix SDK] Include - URL types");
        Logger::printLog(LogLevel::General, "[Obrix SDK] Include - LSApplicationQueriesSchemes");
    }
    Logger::printLog(LogLevel::General,
        "[PaymentRequestManager] Array : " + (types ? types->dump() : std::string("(null)")));

    // The first URL type names the merchant app and gives its return scheme.
    settings.identifier = bundle->bundleIdentifier();
    // Without an identifier the URL types are left unread, so a URL name set here implies a set
    // identifier. Only the first entry counts: a scheme declared in a second URL type is not seen.
    if (types && types->is_array() && !types->empty() && settings.identifier) {
        const auto& entry = types->front();
        Logger::printLog(LogLevel::General, "[PaymentRequestManager] " + entry.dump());
        const nlohmann::ordered_json* schemes = nullptr;
        if (entry.is_object()) {
            if (auto name = entry.find("CFBundleURLName"); name != entry.end() && name->is_string())
                settings.urlName = name->get<std::string>();
            if (auto list = entry.find("CFBundleURLSchemes"); list != entry.end()) schemes = &*list;
        }
        Logger::printLog(LogLevel::General,
            "[PaymentRequestManager] Bundle URL Name : " + textOrNull(settings.urlName));
        Logger::printLog(LogLevel::General,
            "[PaymentRequestManager] Bundle main BundleIdentifier :  " + *settings.identifier);
        Logger::printLog(LogLevel::General,
            "[PaymentRequestManager] URL Scheme : " + (schemes ? schemes->dump() : std::string("(null)")));
        // With the schemes ["shopa", "shopb"] the return scheme is "shopa"; an empty list or a
        // first element that is not text leaves it unset, which later refuses the hand-off.
        if (schemes && schemes->is_array() && !schemes->empty() && schemes->front().is_string())
            settings.returnScheme = schemes->front().get<std::string>();
    }
    return settings;
}

bool MerchantURLSettings::allowHandOff(bool delegateSet) const {
    if (!urlName || urlName->empty() || !returnScheme || returnScheme->empty()) return false;
    // A URL name "shop" beside the identifier "app.shop" stops here when a delegate is set, and
    // goes on to the next check when none is.
    if (*urlName != *identifier && delegateSet) return false;
    // The return comes back through the one running instance of the identifier: without one it would start
    // another copy of the app, and this payment would never end.
    if (!platform::isValidApplicationIdentifier(*identifier)) {
        SystemLog::write("[OBRIX SDK] QR payment refused: the bundle identifier \"" + *identifier +
                         "\" is not a valid application identifier (elements of letters, digits, \"_\" and \"-\", "
                         "none starting with a digit), so the wallet's return could not reach this app");
        return false;
    }
    return true;
}

std::string MerchantURLSettings::handOffAddress(const std::optional<std::string>& walletScheme,
                                                const std::string& qrData) const {
    // The QR data is escaped so that its own separators cannot end the qrdata parameter early:
    // "a&b=c" becomes "a%26b%3Dc", while "?" and "/" stay as they are.
    return textOrNull(walletScheme) + "://payment/QRCode?qrdata=" +
           platform::stringByAddingPercentEncoding(qrData, "-_.~?/") + "&source=" + identifier.value_or("") +
           "&urlscheme=" + returnScheme.value_or("");
}

}  // namespace obrix
