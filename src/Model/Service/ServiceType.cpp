#include <obrix/Model/Service/ServiceType.h>

#include <string_view>

namespace obrix {

const std::array<std::string, 9> enumServiceType = {
    "CC", "CC_AMEX", "CC_SGD", "CC_SGD_AMEX", "DD", "APS_SGD_QUARNPAY", "APS_SGD_ALIPAY", "APS_SGD_PAYLAH", "INVALID",
};

namespace {
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
}  // namespace

const std::string& ServiceType::derive(const std::optional<std::string>& paymtSvcId) {
    if (!paymtSvcId) return enumServiceType[8];
    const std::string& id = *paymtSvcId;
    if (startsWith(id, "CC")) return id.find("AMEX") != std::string::npos ? enumServiceType[1] : enumServiceType[0];
    if (startsWith(id, "APS")) {
        if (endsWith(id, "QUARNPAY")) return enumServiceType[5];
        if (endsWith(id, "PAYLAH")) return enumServiceType[7];
        if (endsWith(id, "ALIPAY")) return enumServiceType[6];
        return enumServiceType[8];
    }
    if (startsWith(id, "DD")) return enumServiceType[4];
    return enumServiceType[8];
}

ServiceType::ServiceType(const std::optional<std::string>& paymtSvcId) : name_(derive(paymtSvcId)) {}

}  // namespace obrix
