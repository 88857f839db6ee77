#pragma once

#include <memory>
#include <string>

#include <obrix/Model/Service/PaymentScheme.h>

namespace obrix {

// The gateway's offered services as the chooser shows them, and how a chosen one is told apart.
class OfferedServices {
public:
    // One entry per key, in the gateway's order: the first card scheme stands for all card schemes; any
    // other scheme goes under its display name, a later one replacing an earlier one.
    static PaymentSchemeList merged(const PaymentSchemeList& list);

    // The scheme's service type name; "" for none.
    static std::string typeOf(const std::shared_ptr<PaymentScheme>& scheme);
    static bool isCard(const std::string& type);
    // "(<PaymentScheme: 0x…>, …)" for log lines; "(null)" for none.
    static std::string describeList(const std::shared_ptr<PaymentSchemeList>& list);
};

}  // namespace obrix
