// Any bytes as the body of each of the gateway's three answers: every parser calls back exactly once,
// with exactly one of its two arguments, before it returns.
#include <cstddef>
#include <cstdint>
#include <variant>

#include "FuzzCheck.h"
#include "Model/Handler/MessageHandler.h"

using namespace obrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    const std::optional<Bytes> body = Bytes(data, data + size);

    int calls = 0;
    MessageHandler::parseApiServiceResponse(body, [&](auto error, auto response) {
        ++calls;
        FUZZ_CHECK((error == nullptr) != (response == nullptr));
        if (response) {
            FUZZ_CHECK(response->txnRand() && response->quarnTxnRef());
            FUZZ_CHECK(response->rsaModulus() && response->rsaExponent());
            FUZZ_CHECK(response->payments() != nullptr);
            for (const auto& scheme : *response->payments()) FUZZ_CHECK(scheme != nullptr);
        }
    });
    FUZZ_CHECK(calls == 1);

    calls = 0;
    MessageHandler::parseApiQRDataResponse(body, [&](auto error, auto qrData) {
        ++calls;
        FUZZ_CHECK((error == nullptr) != !qrData.has_value());
    });
    FUZZ_CHECK(calls == 1);

    calls = 0;
    MessageHandler::parse3DSResponse(body, [&](auto error, auto response) {
        ++calls;
        FUZZ_CHECK((error == nullptr) != (response == nullptr));
        if (response && !response->acs()) {
            // A payment that went through carries the answer exactly as it came.
            const auto* bytes = std::get_if<Bytes>(&response->data());
            FUZZ_CHECK(bytes != nullptr && *bytes == *body);
        }
        if (response && response->acs()) FUZZ_CHECK(std::holds_alternative<std::shared_ptr<ACSData>>(response->data()));
    });
    FUZZ_CHECK(calls == 1);
    return 0;
}
