#pragma once

#include <optional>
#include <string>

namespace obrix {

// What the wallet's return needs of the merchant app: its bundle identifier and, from the first URL type of
// its property list, the URL name and the return scheme. Main thread only.
class MerchantURLSettings {
public:
    // Reads them from the merchant app's bundle, logging what it finds.
    static MerchantURLSettings read();

    // Whether the hand-off may go on with them. Without a delegate to tell, a misnamed URL type does not
    // stop it; an identifier that is no application identifier always does (the return could not come back).
    bool allowHandOff(bool delegateSet) const;
    // The wallet's hand-off address for the QR data, under the wallet's stored scheme.
    std::string handOffAddress(const std::optional<std::string>& walletScheme, const std::string& qrData) const;

    std::optional<std::string> identifier;
    std::optional<std::string> urlName;
    std::optional<std::string> returnScheme;
};

}  // namespace obrix
