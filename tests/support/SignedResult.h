#pragma once

#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <obrix/Model/Messages/Response/DebitCreditResponse.h>

#include "support/HmacHex.h"
#include "support/LogCapture.h"
#include "support/SandboxGateway.h"

namespace obrix::test {

// A result the gateway signed for merchant: a card or debit response whose "hmac" signs its txnRes with the
// merchant's secret, under the merchant's key id. Leaves the txnRes, parsed, in txn; given logs, neither the
// signature nor the key id reached them. A missing response or txnRes fails fatally: call it under
// ASSERT_NO_FATAL_FAILURE.
inline void expectSignedResult(const std::shared_ptr<PaymentResponse>& response,
                               const SandboxGateway::Merchant& merchant, nlohmann::json& txn,
                               const LogCapture* logs = nullptr) {
    auto result = std::dynamic_pointer_cast<DebitCreditResponse>(response);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->txnRes());
    EXPECT_EQ(result->hmac(), hmacHex(*result->txnRes(), merchant.secret));
    EXPECT_EQ(result->keyId(), merchant.keyId);
    txn = nlohmann::json::parse(*result->txnRes());
    if (logs) {
        EXPECT_FALSE(logs->mentions(*result->hmac()));
        EXPECT_FALSE(logs->mentions(merchant.keyId));
    }
}

}  // namespace obrix::test
