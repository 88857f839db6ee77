/*
 * Turns a key identifier into a merchant and decides which scenario names are valid where.
 * findMerchant first looks in a fixed table, then reads the identifier as a scenario prefix, a
 * name and an optional target after "@". scenarioApplies checks the name against fixed lists and
 * against the parsers for names that carry a number or a code, so a misspelt scenario yields no
 * merchant at all. The tables do not change once they are built, so concurrent callers need no
 * lock.
 */
#include <cctype>
#include "Merchants.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace sandbox {

namespace {

const std::vector<ServiceItem>& fullServices() {
    static const std::vector<ServiceItem> list = {
        {"CC_SGD", "SBX-CC-0001"},
        {"CC_SGD_AMEX", "SBX-AMEX-0001"},
        {"DD_SGD", "SBX-DD-0001"},
        {"APS_SGD_QUARNPAY", "SBX-QR-0001"},
    };
    return list;
}

// Both the choice and the order of services differ on purpose between entries: SBX-CC-0004 and
// SBX-CC-0005 belong to merchants with the same two services in opposite order, so keep the order
// when editing.
const std::vector<Merchant>& merchants() {
    static const std::vector<Merchant> list = {
        {"sandbox-merchant", "sandbox-merchant-secret", fullServices(), std::nullopt},
        {"sandbox-card-merchant", "sandbox-card-merchant-secret", {{"CC_SGD", "SBX-CC-0002"}}, std::nullopt},
        {"sandbox-qr-merchant", "sandbox-qr-merchant-secret", {{"APS_SGD_QUARNPAY", "SBX-QR-0003"}}, std::nullopt},
        {"sandbox-cards-merchant", "sandbox-cards-merchant-secret",
         {{"CC_SGD", "SBX-CC-0004"}, {"CC_SGD_AMEX", "SBX-AMEX-0004"}}, std::nullopt},
        {"sandbox-amex-first-merchant", "sandbox-amex-first-merchant-secret",
         {{"CC_SGD_AMEX", "SBX-AMEX-0005"}, {"CC_SGD", "SBX-CC-0005"}}, std::nullopt},
        {"sandbox-debit-merchant", "sandbox-debit-merchant-secret", {{"DD_SGD", "SBX-DD-0006"}}, std::nullopt},
        {"sandbox-amex-merchant", "sandbox-amex-merchant-secret", {{"CC_SGD_AMEX", "SBX-AMEX-0007"}}, std::nullopt},
    };
    return list;
}

// Answers every endpoint can be made to give.
constexpr std::array kCommonScenarios = {"status-403",     "status-500",    "status-201",    "status-204",
                                         "status-404",     "empty-body",    "malformed-json", "top-level-array",
                                         "redirect-307",   "redirect-308",  "close-mid-body", "invalid-utf8",
                                         "deep-json"};
// A name may stand in more than one list, as missing-msg does in all three; the endpoint decides
// which list counts.
constexpr std::array kServiceScenarios = {"missing-msg",         "missing-txnRand",       "missing-quarnTxnRef",
                                          "missing-rsaModulus",  "missing-rsaExponent",   "no-service-list",
                                          "empty-service-list",  "service-item-not-object", "unsupported-services",
                                          "duplicate-services",  "unusable-rsa-key"};
constexpr std::array kQrScenarios = {"missing-msg", "missing-qrData", "special-qr-data"};
constexpr std::array kPanScenarios = {"missing-msg",          "missing-pareq",       "missing-termUrl",
                                      "missing-md",           "acs-url-in-msg",      "missing-stageRespCode",
                                      "missing-actionCode",   "numeric-status",      "no-signature-headers",
                                      "header-case"};

template <std::size_t N>
bool contains(const std::array<const char*, N>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// delay-5 gives 5. delay-, delay-0, delay-601 and delay-5s give nothing: the digits must run to
// the end of the name and the number must lie between 1 and 600.
std::optional<int> delaySeconds(const std::string& name) {
    static const std::string prefix = "delay-";
    if (name.rfind(prefix, 0) != 0) return std::nullopt;
    int seconds = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    auto [end, error] = std::from_chars(first, last, seconds);
    if (error != std::errc() || end != last || first == last || seconds < 1 || seconds > 600) return std::nullopt;
    return seconds;
}

}  // namespace

std::optional<std::string> walletReturnCode(const std::string& name) {
    static const std::string prefix = "wallet-";
    if (name.rfind(prefix, 0) != 0) return std::nullopt;
    const std::string code = name.substr(prefix.size());
    if (code.empty() || code.size() > 8) return std::nullopt;
    // The cast matters, because isalnum is undefined for a negative char, which a byte above 127
    // can be.
    for (char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
    return code;
}

// large-body gives 52428800; pad-32 is the smallest and pad-67108864 the largest size by number. A
// number too big for size_t makes from_chars report an error and gives nothing, as do trailing
// characters or a missing number.
std::optional<std::size_t> paddedAnswerBytes(const std::string& name) {
    constexpr std::size_t largest = std::size_t(64) << 20;
    if (name == "large-body") return std::size_t(50) << 20;
    static const std::string prefix = "pad-";
    if (name.rfind(prefix, 0) != 0) return std::nullopt;
    std::size_t bytes = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    auto [end, error] = std::from_chars(first, last, bytes);
    if (error != std::errc() || end != last || first == last || bytes < 32 || bytes > largest) return std::nullopt;
    return bytes;
}

const char* endpointName(Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::serviceList: return "TxnReqListener";
        case Endpoint::qrData: return "getApsQrData";
        case Endpoint::panSubmit: return "panSubmit";
        case Endpoint::acsRedirect: return "acsRedirectForMobile";
        case Endpoint::debitInit: return "debitInit";
        case Endpoint::debitLogin: return "debitLogin";
        case Endpoint::debitAuthorize: return "debitAuthorize";
        case Endpoint::debitConfirm: return "debitConfirm";
    }
    return "";
}

bool scenarioApplies(const std::string& name, Endpoint endpoint) {
    if (contains(kCommonScenarios, name) || delaySeconds(name) || paddedAnswerBytes(name)) return true;
    switch (endpoint) {
        case Endpoint::serviceList: return contains(kServiceScenarios, name);
        case Endpoint::qrData: return contains(kQrScenarios, name) || walletReturnCode(name).has_value();
        case Endpoint::panSubmit: return contains(kPanScenarios, name);
        // The redirect and direct-debit pages have no scenarios of their own, so only the common,
        // delay and padding names pass for them.
        default: return false;
    }
    return false;
}

// The identifier sandbox-scenario:delay-5@qr becomes the name delay-5 with the target qrData and a
// delay of 5 seconds, and the merchant keeps the full identifier as its keyId. Without "@" the
// target stays serviceList.
std::optional<Merchant> findMerchant(const std::string& keyId) {
    for (const auto& merchant : merchants())
        if (merchant.keyId == keyId) return merchant;

    const std::string prefix = kScenarioKeyPrefix;
    if (keyId.rfind(prefix, 0) != 0) return std::nullopt;
    Scenario scenario;
    scenario.name = keyId.substr(prefix.size());
    if (auto at = scenario.name.rfind('@'); at != std::string::npos) {
        const std::string target = scenario.name.substr(at + 1);
        scenario.name.resize(at);
        if (target == "qr") scenario.target = Endpoint::qrData;
        else if (target == "pan") scenario.target = Endpoint::panSubmit;
        else return std::nullopt;
    }
    // Checked after the target is known, because a name can be valid for one endpoint and not for
    // another: wallet-51 passes with @qr and fails without it.
    if (!scenarioApplies(scenario.name, scenario.target)) return std::nullopt;
    scenario.delaySeconds = delaySeconds(scenario.name).value_or(0);
    return Merchant{keyId, kScenarioSecret, fullServices(), scenario};
}

}  // namespace sandbox
