#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

// The three service endpoints, the 3-D Secure redirect page and the direct-debit pages, also the keys of the
// inspection record.
enum class Endpoint { serviceList, qrData, panSubmit, acsRedirect, debitInit, debitLogin, debitAuthorize, debitConfirm };

// Every endpoint, in the inspection record's order.
inline constexpr Endpoint kAllEndpoints[] = {Endpoint::serviceList,   Endpoint::qrData,     Endpoint::panSubmit,
                                             Endpoint::acsRedirect,   Endpoint::debitInit,  Endpoint::debitLogin,
                                             Endpoint::debitAuthorize, Endpoint::debitConfirm};

const char* endpointName(Endpoint endpoint);

struct ServiceItem {
    std::string paymtSvcId;
    std::string quarnMid;
};

// A made-up answer the client must cope with, applied at one endpoint of the merchant's transactions.
struct Scenario {
    std::string name;
    Endpoint target = Endpoint::serviceList;
    int delaySeconds = 0;  // for "delay-N"
};

struct Merchant {
    std::string keyId;
    std::string secret;
    std::vector<ServiceItem> services;
    std::optional<Scenario> scenario;
};

// Scenario merchants are "sandbox-scenario:NAME" (the service list) or "sandbox-scenario:NAME@qr" /
// "sandbox-scenario:NAME@pan" (a normal service list; the later request of that transaction gets the
// scenario). All of them share one secret.
inline constexpr const char* kScenarioKeyPrefix = "sandbox-scenario:";
inline constexpr const char* kScenarioSecret = "sandbox-scenario-secret";

// The merchant with this key identifier, or nothing for an unknown one (including an unknown scenario).
std::optional<Merchant> findMerchant(const std::string& keyId);

// The return code a "wallet-CODE" scenario makes the wallet inquiry answer (CODE: 1 to 8 ASCII letters or
// digits); nothing for any other name.
std::optional<std::string> walletReturnCode(const std::string& name);

// True when the scenario name is known for the endpoint.
bool scenarioApplies(const std::string& name, Endpoint endpoint);

// The size of the padded answer that "large-body" (50 MiB) or "pad-N" (N bytes, 32 to 64 MiB) asks for.
std::optional<std::size_t> paddedAnswerBytes(const std::string& name);

}  // namespace sandbox
