/*
 * Reduces a payment service id to one of a fixed set of type names, first by its prefix and then
 * by a marker or ending, and sets that name when a ServiceType is constructed.
 */
#include <obrix/Model/Service/ServiceType.h>

#include <string_view>

namespace obrix {

const std::array<std::string, 9> enumServiceType = {
    "CC", "CC_AMEX", "CC_SGD", "CC_SGD_AMEX", "DD", "APS_SGD_QUARNPAY", "APS_SGD_ALIPAY", "APS_SGD_PAYLAH", "INVALID",
};

// Catches a name or an entry added on one side only, as long as Invalid stays last. Two names in
// the wrong order would still compile.
static_assert(static_cast<std::size_t>(ServiceTypeEntry::Invalid) + 1 == std::tuple_size_v<decltype(enumServiceType)>);

namespace {
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
}  // namespace

// Matching is case-sensitive. "CC_SGD_AMEX" starts with "CC" and contains "AMEX", so it becomes
// CardAmex, and the currency plays no part.
const std::string& ServiceType::derive(const std::optional<std::string>& paymtSvcId) {
    if (!paymtSvcId) return entryOf(ServiceTypeEntry::Invalid);
    const std::string& id = *paymtSvcId;
    if (startsWith(id, "CC"))
        return entryOf(id.find("AMEX") != std::string::npos ? ServiceTypeEntry::CardAmex : ServiceTypeEntry::Card);
    if (startsWith(id, "APS")) {
        if (endsWith(id, "QUARNPAY")) return entryOf(ServiceTypeEntry::QuarnPay);
        if (endsWith(id, "PAYLAH")) return entryOf(ServiceTypeEntry::QrPaylah);
        if (endsWith(id, "ALIPAY")) return entryOf(ServiceTypeEntry::QrAlipay);
        // An "APS" id with an unlisted ending is Invalid, as are an absent id and an unknown
        // prefix.
        return entryOf(ServiceTypeEntry::Invalid);
    }
    if (startsWith(id, "DD")) return entryOf(ServiceTypeEntry::DirectDebit);
    return entryOf(ServiceTypeEntry::Invalid);
}

ServiceType::ServiceType(const std::optional<std::string>& paymtSvcId) : name_(derive(paymtSvcId)) {}

}  // namespace obrix
