#pragma once

// The shop's own check of a card or direct-debit result: the gateway signs the transaction response with
// the merchant's secret (lowercase hexadecimal HMAC-SHA256, as the merchant signs its request) and names the
// merchant's key. A real shop does this on its server.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <obrix/Obrix.h>

namespace demo {

struct Merchant {
    std::string keyId;
    std::string secret;
};

inline std::string sign(const std::string& text, const std::string& secret) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// Why the result is no result for this shop, in words; nothing when its signature holds. Compared in
// constant time.
inline const char* signatureProblem(const obrix::DebitCreditResponse& result, const Merchant& merchant) {
    if (!result.txnRes() || !result.hmac() || !result.keyId()) return "the result carries no signature";
    if (*result.keyId() != merchant.keyId) return "the result is signed under another merchant's key";
    std::string received = *result.hmac();
    std::transform(received.begin(), received.end(), received.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string expected = sign(*result.txnRes(), merchant.secret);
    if (received.size() != expected.size() || CRYPTO_memcmp(received.data(), expected.data(), expected.size()) != 0)
        return "the gateway's signature over the result does not match the shop's secret";
    return nullptr;
}

// What the shop reads from a signed transaction response; empty where it holds no such text.
struct ResultFields {
    std::string status;  // "0" for approved
    std::string reference;
    std::string amount;
};

inline ResultFields resultFields(const std::string& txnRes) {
    const auto body = nlohmann::json::parse(txnRes, nullptr, false);
    const auto msg = body.is_object() ? body.find("msg") : body.end();
    ResultFields fields;
    if (msg == body.end() || !msg->is_object()) return fields;
    auto text = [&](const char* name) {
        auto value = msg->find(name);
        return value != msg->end() && value->is_string() ? value->get<std::string>() : std::string();
    };
    fields.status = text("quarnTxnStatus");
    fields.reference = text("merchantTxnRef");
    fields.amount = text("amount");
    return fields;
}

}  // namespace demo
